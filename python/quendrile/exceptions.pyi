from typing import Any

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
    def __init__(self, message: str = "", **attributes: Any) -> None: ...

class _LocatedError(QuendrileError):
    file: str | None
    line: int | None
    column: int | None

class QuendrileParseError(_LocatedError): ...
class QuendrileDuplicateKeyError(QuendrileParseError): ...
class QuendrileComplexKeyError(QuendrileParseError): ...
class QuendrileDecodeError(QuendrileError): ...
class QuendrileEncodeError(QuendrileError): ...
class QuendrileUnserializableError(QuendrileEncodeError): ...

class QuendrileSchemaError(QuendrileError):
    schema_path: str | None
    line: int | None
    column: int | None

class QuendrileIncludeError(_LocatedError):
    # The including files, outermost first, as (path, line) pairs.
    include_stack: list[tuple[str, int]] | None

class QuendrileIncludeNotFoundError(QuendrileIncludeError): ...
class QuendrileCircularIncludeError(QuendrileIncludeError): ...
class QuendrileIncludeDepthError(QuendrileIncludeError): ...
class QuendrileIncludeConfinementError(QuendrileIncludeError): ...
class QuendrileSecretNotFoundError(QuendrileIncludeError): ...
class QuendrileEnvVarError(QuendrileIncludeError): ...
