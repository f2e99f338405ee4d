"""The exceptions quendrile raises.

The extension creates each with its message as the only argument and then
sets the location attributes; they can also be given as keywords.
"""

from typing import Never

__all__ = [
    "QuendrileError",
    "QuendrileParseError",
    "QuendrileDuplicateKeyError",
    "QuendrileComplexKeyError",
    "QuendrileDecodeError",
    "QuendrileEncodeError",
    "QuendrileUnserializableError",
    "QuendrileSchemaError",
    "QuendrileIncludeError",
    "QuendrileIncludeNotFoundError",
    "QuendrileCircularIncludeError",
    "QuendrileIncludeDepthError",
    "QuendrileIncludeConfinementError",
    "QuendrileSecretNotFoundError",
    "QuendrileEnvVarError",
]


class QuendrileError(Exception):
    """Base class of every quendrile exception."""

    def __init__(self, message: str = "", **attributes: object) -> None:
        super().__init__(message)
        for name, value in attributes.items():
            if name not in self._attributes:
                raise TypeError(f"{type(self).__name__}() got an unexpected keyword argument {name!r}")
            setattr(self, name, value)

    # The attributes a class accepts.
    _attributes: tuple[str, ...] = ()


class _LocatedError(QuendrileError):
    _attributes: tuple[str, ...] = ("file", "line", "column")
    file: str | None = None
    line: int | None = None
    column: int | None = None


class QuendrileParseError(_LocatedError):
    """The text is not valid YAML (``file`` is None for the text itself).

    A load with directives also sets ``include_stack``: how the failing
    file was reached, outermost first, as (path, line) tuples, each line one
    of that path; empty for the text itself. Other loads leave it None.
    """

    _attributes = ("file", "line", "column", "include_stack")
    include_stack: list[tuple[str, int]] | None = None


class QuendrileDuplicateKeyError(QuendrileParseError):
    """A mapping repeats a key and duplicate keys are refused."""


class QuendrileComplexKeyError(QuendrileParseError):
    """A sequence or mapping is used as a key and complex keys are refused."""


class QuendrileDecodeError(QuendrileError):
    """Byte input is not valid UTF-8, UTF-16 or UTF-32, or a key cannot be hashed."""


class QuendrileEncodeError(QuendrileError):
    """An object cannot be written as YAML or JSON."""


class QuendrileUnserializableError(QuendrileEncodeError):
    """An object of a type that has no YAML or JSON form."""


class QuendrileSchemaError(QuendrileError):
    """The document does not satisfy its JSON schema."""

    _attributes = ("schema_path", "line", "column")
    schema_path: str | None = None
    line: int | None = None
    column: int | None = None


class QuendrileIncludeError(QuendrileError):
    """A directive (include, secret, environment variable) could not be expanded.

    ``file``, ``line`` and ``column`` name where the failing directive
    stands; ``include_stack`` lists how that file was reached, outermost
    first, as (path, line) tuples, each line one of that path. An attribute
    the error does not carry is absent: ``line`` and ``column`` without a
    position, ``include_stack`` on secret and environment-variable errors.
    """

    _attributes = ("file", "line", "column", "include_stack")
    # Declared for type checkers only: absent until the extension sets them.
    file: str | None
    line: int
    column: int
    include_stack: list[tuple[str, int]]


class QuendrileIncludeNotFoundError(QuendrileIncludeError):
    """An included file or directory does not exist."""


class QuendrileCircularIncludeError(QuendrileIncludeError):
    """A file includes itself, directly or through others."""


class QuendrileIncludeDepthError(QuendrileIncludeError):
    """Includes nest too deeply."""


class QuendrileIncludeConfinementError(QuendrileIncludeError):
    """An include points outside the include directory."""


class QuendrileSecretNotFoundError(QuendrileIncludeError):
    """A ``!secret`` names a secret no secrets.yaml holds."""

    # Never set: a secret is looked up, not included.
    include_stack: Never


class QuendrileEnvVarError(QuendrileIncludeError):
    """An ``!env_var`` names an unset variable and gives no default."""

    # Never set: a variable is looked up, not included.
    include_stack: Never
