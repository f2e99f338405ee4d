import os
from collections.abc import Callable, Iterable, Mapping, Sequence
from typing import Any, Final, Literal, final

from typing_extensions import disjoint_base

__all__ = [
    "loads",
    "loads_all",
    "dumps",
    "to_json",
    "schema_ref",
    "yaml_version",
    "dump_includes",
    "dump_includes_map",
    "OPT_YAML_1_1",
    "OPT_PYYAML_COMPAT",
    "OPT_UPGRADE_1_1",
    "OPT_YAML_1_1_WARN",
    "OPT_ROUND_TRIP",
    "OPT_ANNOTATED",
    "OPT_ANNOTATE_NUMBERS",
    "OPT_INCLUDES",
    "OPT_INCLUDE_DIR_RECURSIVE",
    "OPT_SECRETS",
    "OPT_ENV_VAR",
    "OPT_SECRET_NOT_FOUND_WARN",
    "OPT_ENV_VAR_NOT_FOUND_WARN",
    "OPT_PASSTHROUGH_TAG",
    "OPT_DUPLICATE_KEYS_ERROR",
    "OPT_DUPLICATE_KEYS_WARN",
    "OPT_REJECT_COMPLEX_KEYS",
    "OPT_INDENT_2",
    "OPT_INDENT_4",
    "OPT_INDENTLESS_SEQUENCES",
    "OPT_FLOW_STYLE",
    "OPT_SORT_KEYS",
    "OPT_EXPLICIT_START",
    "OPT_EXPLICIT_END",
    "OPT_SINGLE_QUOTES",
    "OPT_NULL_AS_KEYWORD",
    "OPT_NULL_AS_TILDE",
    "OPT_SERIALIZE_NUMPY",
    "OPT_PASSTHROUGH_DATETIME",
    "OPT_PASSTHROUGH_DATACLASS",
    "OPT_OMIT_MICROSECONDS",
    "OPT_NAIVE_UTC",
    "OPT_UTC_Z",
    "OPT_TIMESTAMPS",
    "QuendrileDocument",
    "QuendrileTreeNode",
    "QuendrileDocumentView",
    "QuendrileNode",
    "QuendrileTag",
    "QuendrileAnnotatedDict",
    "QuendrileAnnotatedList",
    "QuendrileScalar",
    "QuendrileSequence",
    "QuendrileMapping",
]

# What the readers take: text, or bytes-like input in UTF-8, UTF-16 or UTF-32.
_Input = str | bytes | bytearray | memoryview
_Path = str | os.PathLike[str]
# Where a document is saved: bytes paths are taken as they are.
_SavePath = str | bytes | os.PathLike[str] | os.PathLike[bytes]
# A key or index on the way down a document.
_PathStep = str | int
# Layout of a node descriptor or a snapshot.
_Comment = str | None
# Told of a secret or variable that was not found: its name, the file and the
# 1-based line of the directive; what it returns is not used.
_MissingReference = Callable[[str, str, int], object]

# Reading modes and load options.
OPT_YAML_1_1: Final[int]
OPT_PYYAML_COMPAT: Final[int]
OPT_UPGRADE_1_1: Final[int]
OPT_YAML_1_1_WARN: Final[int]
OPT_ROUND_TRIP: Final[int]
OPT_ANNOTATED: Final[int]
OPT_ANNOTATE_NUMBERS: Final[int]
OPT_INCLUDES: Final[int]
OPT_INCLUDE_DIR_RECURSIVE: Final[int]
OPT_SECRETS: Final[int]
OPT_ENV_VAR: Final[int]
OPT_SECRET_NOT_FOUND_WARN: Final[int]
OPT_ENV_VAR_NOT_FOUND_WARN: Final[int]
OPT_PASSTHROUGH_TAG: Final[int]
OPT_DUPLICATE_KEYS_ERROR: Final[int]
OPT_DUPLICATE_KEYS_WARN: Final[int]
OPT_REJECT_COMPLEX_KEYS: Final[int]
OPT_TIMESTAMPS: Final[int]
# Writing options.
OPT_INDENT_2: Final[int]
OPT_INDENT_4: Final[int]
OPT_INDENTLESS_SEQUENCES: Final[int]
OPT_FLOW_STYLE: Final[int]
OPT_SORT_KEYS: Final[int]
OPT_EXPLICIT_START: Final[int]
OPT_EXPLICIT_END: Final[int]
OPT_SINGLE_QUOTES: Final[int]
OPT_NULL_AS_KEYWORD: Final[int]
OPT_NULL_AS_TILDE: Final[int]
OPT_SERIALIZE_NUMPY: Final[int]
OPT_PASSTHROUGH_DATETIME: Final[int]
OPT_PASSTHROUGH_DATACLASS: Final[int]
OPT_OMIT_MICROSECONDS: Final[int]
OPT_NAIVE_UTC: Final[int]
OPT_UTC_Z: Final[int]

def loads(
    data: _Input,
    /,
    *,
    option: int | None = None,
    include_dir: _Path | None = None,
    schema: Mapping[str, Any] | bool | str | None = None,
    schema_resolver: Callable[[str], Any] | None = None,
    tag_handler: Callable[[str, Any], Any] | None = None,
    tags: dict[str, Callable[[Any], Any]] | None = None,
    root_path: _Path | None = None,
    on_missing_secret: _MissingReference | None = None,
    on_missing_env_var: _MissingReference | None = None,
) -> Any: ...
def loads_all(
    data: _Input,
    /,
    *,
    option: int | None = None,
    tag_handler: Callable[[str, Any], Any] | None = None,
    tags: dict[str, Callable[[Any], Any]] | None = None,
) -> list[Any]: ...
def dumps(
    obj: Any,
    /,
    *,
    default: Callable[[Any], Any] | None = None,
    option: int | None = None,
    serializers: dict[type, Callable[[Any], Any]] | None = None,
    width: int | None = None,
    represent: Callable[[Any], Any] | None = None,
) -> bytes: ...
def to_json(obj: Any, /, *, default: Callable[[Any], Any] | None = None, option: int | None = None) -> bytes: ...
def schema_ref(data: _Input, /) -> str | None: ...
def yaml_version(data: _Input, /) -> str | None: ...
def dump_includes(doc: QuendrileDocument, /, *, include_dir: _Path | None = None) -> None: ...
def dump_includes_map(doc: QuendrileDocument, /) -> dict[str, bytes]: ...

# What documents and views share: item access and edits, and the value,
# leaves and text of what they address.
class _Items:
    def __getitem__(self, key: Any, /) -> Any: ...
    def __setitem__(self, key: Any, value: Any, /) -> None: ...
    def __delitem__(self, key: Any, /) -> None: ...
    def __len__(self) -> int: ...
    def __contains__(self, key: object, /) -> bool: ...
    def get(self, key: Any, default: Any) -> Any: ...
    def keys(self) -> list[Any]: ...
    def to_yaml(self) -> bytes: ...
    def to_dict(self) -> Any: ...
    def walk(self) -> list[tuple[tuple[Any, ...], Any]]: ...

@disjoint_base
class QuendrileDocument(_Items):
    """The comment- and layout-keeping result of a round-trip load."""

    @property
    def origin(self) -> str | None: ...
    @property
    def explicit_start(self) -> bool: ...
    @property
    def node(self) -> QuendrileNode: ...
    @property
    def anchors(self) -> dict[str, QuendrileNode]: ...
    def range(self) -> tuple[int, int, int, int] | None: ...
    def set_origin(self, path: _SavePath) -> None: ...
    def save(self, path: _SavePath | None = None) -> list[str]: ...
    def to_tree(self) -> QuendrileTreeNode | None: ...
    def locate(self, path: Iterable[_PathStep]) -> QuendrileNode | None: ...

@disjoint_base
class QuendrileDocumentView(_Items):
    """A collection inside a round-trip document, read and edited in place."""

    @property
    def node(self) -> QuendrileNode: ...
    def range(self) -> tuple[int, int, int, int]: ...
    def unwrap(self) -> Any: ...

@final
class QuendrileNode:
    """A cursor onto one node of a round-trip document, addressed by path."""

    @property
    def value(self) -> Any: ...
    @value.setter
    def value(self, value: Any) -> None: ...
    @property
    def line(self) -> int: ...
    @property
    def column(self) -> int: ...
    @property
    def offset(self) -> int: ...
    @property
    def end_offset(self) -> int: ...
    @property
    def file(self) -> str | None: ...
    @property
    def comment(self) -> str | None: ...
    @comment.setter
    def comment(self, value: str | None) -> None: ...
    @property
    def comment_before(self) -> str | None: ...
    @comment_before.setter
    def comment_before(self, value: str | None) -> None: ...
    @property
    def comment_after(self) -> str | None: ...
    @comment_after.setter
    def comment_after(self, value: str | None) -> None: ...
    @property
    def style(self) -> str: ...
    @property
    def anchor(self) -> str | None: ...
    @anchor.setter
    def anchor(self, value: str | None) -> None: ...
    @property
    def tag(self) -> str | None: ...
    @property
    def source_tag(self) -> str | None: ...
    @property
    def source_target(self) -> str | None: ...
    @property
    def is_secret(self) -> bool: ...
    @property
    def is_env_var(self) -> bool: ...
    @property
    def is_include(self) -> bool: ...
    @property
    def is_alias(self) -> bool: ...
    @property
    def target(self) -> QuendrileNode | None: ...
    @property
    def aliases(self) -> list[QuendrileNode]: ...
    def __getitem__(self, key: _PathStep, /) -> QuendrileNode: ...
    def __contains__(self, key: object, /) -> bool: ...
    def range(self) -> tuple[int, int, int, int]: ...
    def make_alias(self, name: str) -> None: ...
    def detach(self) -> QuendrileNode: ...

@final
class QuendrileTreeNode:
    """An owned snapshot of one node of a round-trip document."""

    @property
    def kind(self) -> Literal["scalar", "alias", "mapping", "sequence"]: ...
    @property
    def value(self) -> Any: ...
    @property
    def style(self) -> str: ...
    @property
    def tag(self) -> str | None: ...
    @property
    def anchor(self) -> str | None: ...
    @property
    def comment(self) -> str | None: ...
    @property
    def comment_before(self) -> str | None: ...
    @property
    def comment_after(self) -> str | None: ...
    @property
    def is_merge_key(self) -> bool: ...

@final
class QuendrileTag:
    """A custom-tagged YAML value."""

    def __new__(cls, tag: str, value: Any) -> QuendrileTag: ...
    @property
    def tag(self) -> str: ...
    @property
    def value(self) -> Any: ...

class _Located:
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
    def __offset__(self) -> int: ...
    @property
    def __end_offset__(self) -> int: ...
    @property
    def __source_tag__(self) -> str | None: ...
    @property
    def __source_target__(self) -> str | None: ...
    @property
    def is_secret(self) -> bool: ...
    @property
    def is_env_var(self) -> bool: ...
    @property
    def is_include(self) -> bool: ...
    def __setstate__(self, state: tuple[Any, ...], /) -> None: ...

@disjoint_base
class QuendrileAnnotatedDict(_Located, dict[Any, Any]):
    """A dict read in annotated mode, with the source position of its mapping."""

    def __new__(cls, *_args: Any, **_kwargs: Any) -> QuendrileAnnotatedDict: ...

@disjoint_base
class QuendrileAnnotatedList(_Located, list[Any]):
    """A list read in annotated mode, with the source position of its sequence."""

    def __new__(cls, *_args: Any, **_kwargs: Any) -> QuendrileAnnotatedList: ...

_Style = Literal["auto", "plain", "single", "double", "literal", "folded"]

@final
class QuendrileScalar:
    """A scalar node descriptor returned by a `represent` callback."""

    def __new__(
        cls,
        value: str,
        *,
        tag: str | None = None,
        style: _Style = "auto",
        comment: _Comment = None,
        comment_before: _Comment = None,
        comment_after: _Comment = None,
    ) -> QuendrileScalar: ...
    @property
    def value(self) -> str: ...
    @property
    def tag(self) -> str | None: ...
    @property
    def style(self) -> str: ...
    @property
    def comment(self) -> str | None: ...
    @property
    def comment_before(self) -> str | None: ...
    @property
    def comment_after(self) -> str | None: ...

class _CollectionDescriptor:
    @property
    def tag(self) -> str | None: ...
    @property
    def flow(self) -> bool | None: ...
    @property
    def comment(self) -> str | None: ...
    @property
    def comment_before(self) -> str | None: ...
    @property
    def comment_after(self) -> str | None: ...

@final
class QuendrileSequence(_CollectionDescriptor):
    """A sequence node descriptor returned by a `represent` callback."""

    def __new__(
        cls,
        items: Sequence[Any],
        *,
        tag: str | None = None,
        flow: bool | None = None,
        comment: _Comment = None,
        comment_before: _Comment = None,
        comment_after: _Comment = None,
    ) -> QuendrileSequence: ...
    @property
    def items(self) -> list[Any] | tuple[Any, ...]: ...

@final
class QuendrileMapping(_CollectionDescriptor):
    """A mapping node descriptor returned by a `represent` callback."""

    def __new__(
        cls,
        pairs: Iterable[tuple[Any, Any]],
        *,
        tag: str | None = None,
        flow: bool | None = None,
        comment: _Comment = None,
        comment_before: _Comment = None,
        comment_after: _Comment = None,
    ) -> QuendrileMapping: ...
    @property
    def pairs(self) -> list[tuple[Any, Any]] | tuple[tuple[Any, Any], ...]: ...
