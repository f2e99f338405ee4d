from typing import Any, SupportsIndex

from typing_extensions import disjoint_base

# The source record every annotated scalar carries after its value.
class _Annotated:
    @property
    def __line__(self) -> int: ...
    @property
    def __column__(self) -> int: ...
    @property
    def __file__(self) -> str | None: ...
    @property
    def __end_line__(self) -> int: ...
    @property
    def __end_column__(self) -> int: ...
    @property
    def __style__(self) -> str: ...
    @property
    def __source_tag__(self) -> str | None: ...
    @property
    def __source_target__(self) -> str | None: ...
    @property
    def __offset__(self) -> int: ...
    @property
    def __end_offset__(self) -> int: ...
    @property
    def is_secret(self) -> bool: ...
    @property
    def is_env_var(self) -> bool: ...
    @property
    def is_include(self) -> bool: ...
    def __reduce__(self) -> tuple[Any, ...]: ...

class QuendrileAnnotatedStr(_Annotated, str):
    def __new__(
        cls,
        value: object,
        line: int,
        column: int,
        file: str | None,
        end_line: int,
        end_column: int,
        style: str,
        source_tag: str | None,
        source_target: str | None,
        offset: int,
        end_offset: int,
    ) -> QuendrileAnnotatedStr: ...

@disjoint_base
class QuendrileAnnotatedInt(_Annotated, int):
    def __new__(
        cls,
        value: str | SupportsIndex,
        line: int,
        column: int,
        file: str | None,
        end_line: int,
        end_column: int,
        style: str,
        source_tag: str | None,
        source_target: str | None,
        offset: int,
        end_offset: int,
    ) -> QuendrileAnnotatedInt: ...

class QuendrileAnnotatedFloat(_Annotated, float):
    def __new__(
        cls,
        value: str | float,
        line: int,
        column: int,
        file: str | None,
        end_line: int,
        end_column: int,
        style: str,
        source_tag: str | None,
        source_target: str | None,
        offset: int,
        end_offset: int,
    ) -> QuendrileAnnotatedFloat: ...
