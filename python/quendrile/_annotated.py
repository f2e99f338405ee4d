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

# The order in which the loader passes the source data after the value.
_FIELDS = (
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


def _source_field(index):
    return property(lambda self: self._source[index])


class _Annotated:
    # An annotated load makes one of these for every string it returns, so
    # construction is kept to a minimum: the source data stay in the tuple
    # they arrive in, and the named fields read from it.
    __slots__ = ()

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
        return type(self), (self._base(self), *self._source)


for _index, _name in enumerate(_FIELDS):
    setattr(_Annotated, _name, _source_field(_index))
del _index, _name


def _make_new(base):
    base_new = base.__new__

    def __new__(cls, value, *source):
        if len(source) != len(_FIELDS):
            raise TypeError(
                f"{cls.__name__}() takes 11 positional arguments (the value and"
                f" {', '.join(_FIELDS)}) but {len(source) + 1} were given"
            )
        self = base_new(cls, value)
        self._source = source
        return self

    return __new__


class QuendrileAnnotatedStr(_Annotated, str):
    """A str with its source position (``__line__``, ``__column__``, ``__file__``, ...)."""

    __slots__ = ("_source", "__dict__")
    _base = str
    __new__ = _make_new(str)


class QuendrileAnnotatedInt(_Annotated, int):
    """An int with its source position (``__line__``, ``__column__``, ``__file__``, ...)."""

    # int subclasses cannot have slots: the source data live in the instance dict.
    _base = int
    __new__ = _make_new(int)


class QuendrileAnnotatedFloat(_Annotated, float):
    """A float with its source position (``__line__``, ``__column__``, ``__file__``, ...)."""

    __slots__ = ("_source", "__dict__")
    _base = float
    __new__ = _make_new(float)
