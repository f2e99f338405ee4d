"""Annotated scalars: the strings (and, on request, numbers) of an annotated
load, carrying where in the source they came from."""

_INCLUDE_TAGS = frozenset(
    {
        "!include",
        "!include_dir_list",
        "!include_dir_named",
        "!include_dir_merge_list",
        "!include_dir_merge_named",
    }
)


class _Annotated:
    # The order in which the loader passes the source data after the value.
    _fields = (
        "__line__",
        "__column__",
        "__file__",
        "__end_line__",
        "__end_column__",
        "__style__",
        "__source_tag__",
        "__source_target__",
        "__offset__",
        "__end_offset__",
    )

    def __new__(cls, value, line, column, file, end_line, end_column, style, source_tag, source_target,
                offset, end_offset):
        self = super().__new__(cls, value)
        fields = (line, column, file, end_line, end_column, style, source_tag, source_target, offset, end_offset)
        for name, field in zip(cls._fields, fields):
            object.__setattr__(self, name, field)
        return self

    @property
    def is_secret(self):
        """Whether this value was produced by a ``!secret`` directive."""
        return self.__source_tag__ == "!secret"

    @property
    def is_env_var(self):
        """Whether this value was produced by an ``!env_var`` directive."""
        return self.__source_tag__ == "!env_var"

    @property
    def is_include(self):
        """Whether this value was produced by any ``!include`` directive."""
        return self.__source_tag__ in _INCLUDE_TAGS

    def __reduce__(self):
        # The base types' own pickling would call __new__ with the value alone.
        plain = self._base(self)
        return type(self), (plain, *(getattr(self, name) for name in self._fields))


class QuendrileAnnotatedStr(_Annotated, str):
    """A str with its source position (``__line__``, ``__column__``, ``__file__``, ...)."""

    _base = str


class QuendrileAnnotatedInt(_Annotated, int):
    """An int with its source position (``__line__``, ``__column__``, ``__file__``, ...)."""

    _base = int


class QuendrileAnnotatedFloat(_Annotated, float):
    """A float with its source position (``__line__``, ``__column__``, ``__file__``, ...)."""

    _base = float
