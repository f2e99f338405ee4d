"""dumps(obj, represent=...): the walk over Python objects, the descriptors
QuendrileScalar, QuendrileSequence and QuendrileMapping, anchors for shared
objects, and the text the comment-preserving emitter writes."""

import dataclasses
import datetime
import enum
import re
import threading

import pytest
import yaml

import quendrile as q
from quendrile.exceptions import QuendrileEncodeError, QuendrileUnserializableError


def leave_alone(_obj):
    return None


def dump(obj, represent=leave_alone, **kwargs):
    return q.dumps(obj, represent=represent, **kwargs).decode()


def by_value(table):
    """A represent callable answering from a table keyed by (type, value)."""

    def represent(obj):
        try:
            return table.get((type(obj), obj))
        except TypeError:  # unhashable objects
            return None

    return represent


# --- The walk: built-in rows, anchors and aliases ---------------------------


def test_leave_alone_writes_block_collections():
    assert dump({"a": [1, 2]}) == "a:\n  - 1\n  - 2\n"


@pytest.mark.parametrize(
    "obj, expected",
    [
        ({"k": None}, "k:\n"),
        (None, "null\n"),
        ([], "[]\n"),
        ({}, "{}\n"),
        ("a\nb", "|-\n  a\nb\n".replace("\nb", "\n  b")),
        ({"t": (1, "x")}, "t:\n  - 1\n  - x\n"),
        ({"s": "true", "n": "12", "e": "", "c": "a: b"}, 's: "true"\nn: "12"\ne: ""\nc: "a: b"\n'),
        (b"bytes", "bytes\n"),
        (10**30, "1000000000000000000000000000000\n"),
        (datetime.date(2024, 5, 6), "2024-05-06\n"),
        (frozenset(), "[]\n"),
    ],
)
def test_builtin_rows(obj, expected):
    assert dump(obj) == expected


def test_list_that_contains_itself():
    items = [1]
    items.append(items)
    assert dump(items) == "&id001\n- 1\n- *id001\n"


def test_shared_object_is_anchored_once_and_callable_called_once():
    shared = {"a": 1}
    calls = []

    def represent(obj):
        calls.append(id(obj))
        return None

    assert dump([shared, shared], represent) == "- &id001\n  a: 1\n- *id001\n"
    assert calls.count(id(shared)) == 1


def test_anchors_numbered_in_text_order_and_only_when_aliased():
    first, second, alone = [1], [2], [3]
    text = dump({"x": second, "y": first, "z": alone, "w": [second, first]})
    assert text == "x: &id001\n  - 2\ny: &id002\n  - 1\nz:\n  - 3\nw:\n  - *id001\n  - *id002\n"


@pytest.mark.parametrize("scalar", ["text", 5, None, (), 1.5, True])
def test_untracked_objects_are_written_again(scalar):
    assert "*" not in dump([scalar, scalar])


def test_non_empty_tuple_met_twice_is_aliased():
    pair = (1, 2)
    assert dump([pair, pair]) == "- &id001\n  - 1\n  - 2\n- *id001\n"


def test_default_returning_its_argument_refers_only_to_itself():
    class Thing:
        pass

    with pytest.raises(ValueError, match="^cannot serialize a value that refers only to itself$"):
        dump(Thing(), default=lambda o: o)


def test_default_answers_are_written_in_full_for_each_occurrence():
    class Thing:
        pass

    thing = Thing()
    assert dump([thing, thing], default=lambda o: [1]) == "-\n  - 1\n-\n  - 1\n"


def test_enum_member_met_twice():
    class Colour(enum.Enum):
        RED = [1, 2]

    assert dump([Colour.RED, Colour.RED]) == "- &id001\n  - 1\n  - 2\n- *id001\n"


def test_dataclass_becomes_a_mapping():
    @dataclasses.dataclass
    class Point:
        x: int
        y: str

    assert dump(Point(1, "a")) == "x: 1\ny: a\n"


def test_quendrile_tag_and_serializers():
    class Money:
        def __init__(self, cents):
            self.cents = cents

    text = dump({"m": Money(5), "t": q.QuendrileTag("!t", [1])},
                serializers={Money: lambda m: ("!money", m.cents)})
    assert text == "m: !money 5\nt: !t\n  - 1\n"
    assert dump(q.QuendrileTag("!t", None), option=q.OPT_NULL_AS_TILDE) == "!t ~\n"


@pytest.mark.parametrize(
    "obj, kwargs, error, message",
    [
        (q.QuendrileTag("!a", q.QuendrileTag("!b", 1)), {}, QuendrileEncodeError,
         "cannot attach a tag to a value that already carries a tag"),
        (q.QuendrileTag("bad", 1), {}, QuendrileEncodeError, """invalid tag "bad": a tag must start with '!'"""),
        (q.QuendrileTag("!a\x01", 1), {}, QuendrileEncodeError, "a tag cannot contain whitespace or control"),
        (q.QuendrileTag("!a\x85", 1), {}, QuendrileEncodeError, "a tag cannot contain whitespace or control"),
        (q.QuendrileTag("!a\ufffe", 1), {}, QuendrileEncodeError, "a tag cannot contain whitespace or control"),
        (object(), {"serializers": {object: lambda o: 5}}, QuendrileEncodeError,
         "a tags callback must return a QuendrileTag or a (tag, value) tuple"),
        (object(), {}, QuendrileUnserializableError, "type object is not YAML serializable"),
    ],
)
def test_walk_errors(obj, kwargs, error, message):
    with pytest.raises(error) as raised:
        dump(obj, **kwargs)
    assert message in str(raised.value)


def test_tag_on_a_shared_value():
    shared = [1]
    with pytest.raises(ValueError, match="^cannot attach a tag to a self-referential or shared value$"):
        dump([shared, q.QuendrileTag("!t", shared)])
    # The tagged list first: the later occurrence is written in full.
    assert dump([q.QuendrileTag("!t", shared), shared]) == "- !t\n  - 1\n-\n  - 1\n"


def nested(depth):
    root = []
    for _ in range(depth - 1):
        root = [root]
    return root


def on_large_stack(body):
    """Runs `body` on a thread with a 64 MiB stack, so that the level limit is
    what stops the walk, not the stack's red zone (sanitizer builds have far
    larger frames)."""
    outcome = {}

    def run():
        try:
            outcome["value"] = body()
        except BaseException as error:  # handed back to the test's thread
            outcome["error"] = error

    previous = threading.stack_size(64 << 20)
    try:
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def test_nesting_limit():
    assert on_large_stack(lambda: dump(nested(1000))).count("-") == 999
    with pytest.raises(QuendrileUnserializableError,
                       match=r"^object is too deeply nested to serialize \(possible self-reference\)$"):
        on_large_stack(lambda: dump(nested(1001)))


def test_recursion_error_in_the_callable_becomes_the_nesting_error():
    def represent(obj):
        return represent(obj)

    with pytest.raises(QuendrileUnserializableError, match="too deeply nested") as raised:
        dump([1], represent)
    assert isinstance(raised.value.__cause__, RecursionError)


def test_callable_exceptions_pass_unchanged():
    def represent(obj):
        raise KeyError("mine")

    with pytest.raises(KeyError, match="mine"):
        dump(1, represent)


def test_serializer_for_a_dict_subclass_is_not_used():
    class Sub(dict):
        pass

    assert dump(Sub(a=1), serializers={Sub: lambda o: ("!x", 1)}) == "a: 1\n"


# --- Descriptors ----------------------------------------------------------------


def test_callable_must_return_a_descriptor():
    with pytest.raises(TypeError, match="^a represent callback must return a quendrile.QuendrileScalar, "
                                        "quendrile.QuendrileSequence, quendrile.QuendrileMapping, or None$"):
        dump(1, lambda o: 5)


@pytest.mark.parametrize(
    "pairs, message",
    [
        ([["a", 1]], "a QuendrileMapping pair must be a (key, value) tuple"),
        ([("a", 1, 2)], "a QuendrileMapping pair must be a (key, value) tuple of exactly two items"),
    ],
)
def test_mapping_pairs_are_checked_before_anything_is_represented(pairs, message):
    seen = []

    def represent(obj):
        if obj == "root":
            return q.QuendrileMapping([("k", "v")] + pairs)
        seen.append(obj)
        return None

    with pytest.raises(ValueError, match="^" + message.replace("(", r"\(").replace(")", r"\)") + "$"):
        dump("root", represent)
    assert seen == []


def collection_as(descriptor_kwargs, outer_flow=False):
    """A dict {"m": {"a": 1, "b": 2}} whose inner dict becomes a QuendrileMapping."""

    def represent(obj):
        if isinstance(obj, dict) and "a" in obj:
            return q.QuendrileMapping(list(obj.items()), **descriptor_kwargs)
        if isinstance(obj, list):
            return q.QuendrileSequence(obj, flow=outer_flow)
        return None

    return represent


@pytest.mark.parametrize(
    "obj, kwargs, option, expected",
    [
        ({"m": {"a": 1, "b": 2}}, {}, 0, "m:\n  a: 1\n  b: 2\n"),
        ({"m": {"a": 1, "b": 2}}, {"flow": True}, 0, "m: {a: 1, b: 2}\n"),
        ({"a": 1, "b": 2}, {"flow": False}, q.OPT_FLOW_STYLE, "a: 1\nb: 2\n"),
        ({"m": {"a": 1, "b": 2}}, {}, q.OPT_FLOW_STYLE, "{m: {a: 1, b: 2}}\n"),
        ([{"a": 1, "b": 2}], {"flow": False}, 0, "[{a: 1, b: 2}]\n"),
    ],
)
def test_flow_rule(obj, kwargs, option, expected):
    outer_flow = isinstance(obj, list)
    assert dump(obj, collection_as(kwargs, outer_flow), option=option) == expected


def test_tuple_key_is_a_flow_sequence_with_quoted_lines():
    assert dump({(1, "a\nb"): 2}) == '[1, "a\\nb"]: 2\n'


def test_sort_keys_order():
    keys = [None, True, False, 3, 2, 1.5, "b", "a", b"c", (1,)]
    text = dump(dict.fromkeys(keys, 0), option=q.OPT_SORT_KEYS)
    assert [line.split(":")[0] for line in text.splitlines()] == [
        "null", "false", "true", "1.5", "2", "3", "a", "b", "c", "[1]"]
    assert dump({9.9e19: 0, 10**20: 0, 1.1e20: 0}, option=q.OPT_SORT_KEYS).splitlines() == [
        "9.9e+19: 0", "100000000000000000000: 0", "1.1e+20: 0"]


def test_sort_keys_keeps_equal_keys_in_input_order():
    mapping = q.QuendrileMapping([(1.0, "float"), (1, "int"), ((2,), "t1"), ((1,), "t2")])
    text = dump("root", lambda o: mapping if o == "root" else None, option=q.OPT_SORT_KEYS)
    assert text == "1.0: float\n1: int\n[2]: t1\n[1]: t2\n"


# --- Comments ----------------------------------------------------------------------


def commented(**kwargs):
    """{"a": 1, "b": [1, 2], "c": {"d": 1}} with descriptors from kwargs, keyed
    by the object they replace."""

    def represent(obj):
        for key, (kind, extra) in kwargs.items():
            if obj == key or (isinstance(obj, (list, dict)) and key == "list" and isinstance(obj, list)):
                if kind == "scalar":
                    return q.QuendrileScalar(str(obj), **extra)
                if kind == "seq":
                    return q.QuendrileSequence(obj, **extra)
        if isinstance(obj, dict) and "d" in obj and "map" in kwargs:
            return q.QuendrileMapping(list(obj.items()), **kwargs["map"][1])
        return None

    return represent


COMMENT_OBJECT = {"a": "x", "b": [1, 2], "c": {"d": "y"}}


@pytest.mark.parametrize(
    "descriptors, expected",
    [
        ({"x": ("scalar", {"comment": "inline"})}, "a: x # inline\nb:\n  - 1\n  - 2\nc:\n  d: y\n"),
        ({"x": ("scalar", {"comment_before": "one\ntwo"})}, "# one\n# two\na: x\nb:\n  - 1\n  - 2\nc:\n  d: y\n"),
        ({"x": ("scalar", {"comment_before": "one\n"})}, "# one\na: x\nb:\n  - 1\n  - 2\nc:\n  d: y\n"),
        ({"x": ("scalar", {"comment_before": ""})}, "a: x\nb:\n  - 1\n  - 2\nc:\n  d: y\n"),
        ({"list": ("seq", {"comment": "seq", "comment_after": "end\nof b"})},
         "a: x\nb: # seq\n  - 1\n  - 2\n  # end\n  # of b\nc:\n  d: y\n"),
        ({"map": ("map", {"comment_before": "above c", "comment_after": "after d"})},
         "a: x\nb:\n  - 1\n  - 2\n# above c\nc:\n  d: y\n  # after d\n"),
        ({"list": ("seq", {"flow": True, "comment": "flow"})}, "a: x\nb: [1, 2] # flow\nc:\n  d: y\n"),
        ({"y": ("scalar", {"comment": "inner", "style": "double"})}, 'a: x\nb:\n  - 1\n  - 2\nc:\n  d: "y" # inner\n'),
    ],
)
def test_comment_placement(descriptors, expected):
    text = dump(COMMENT_OBJECT, commented(**descriptors))
    assert text == expected
    assert q.loads(text) == COMMENT_OBJECT


def test_comment_on_the_root():
    root = q.QuendrileMapping([("a", 1)], comment="top", comment_before="head", comment_after="foot")
    assert dump("r", lambda o: root if o == "r" else None) == "# head\n# top\na: 1\n# foot\n"
    tagged = q.QuendrileMapping([("a", 1)], comment="top", tag="!t")
    assert dump("r", lambda o: tagged if o == "r" else None) == "!t # top\n  a: 1\n"
    scalar = q.QuendrileScalar("v", comment="c", comment_after="after")
    assert dump("r", lambda o: scalar if o == "r" else None) == "v # c\n# after\n"


def test_comments_in_flow_collections_get_a_line_each():
    def represent(obj):
        if isinstance(obj, list):
            return q.QuendrileSequence(obj, flow=True)
        if obj == 1:
            return q.QuendrileScalar("1", comment="one", comment_before="above")
        return None

    text = dump({"k": [1, 2]}, represent)
    assert text == 'k: [\n    # above\n    "1", # one\n    2\n  ]\n'
    assert q.loads(text) == {"k": ["1", 2]}


def test_literal_with_comment_keeps_it_on_the_header():
    text = dump({"k": "a\nb\n"}, lambda o: q.QuendrileScalar(o, comment="c") if o == "a\nb\n" else None)
    assert text == "k: | # c\n  a\n  b\n"
    assert q.loads(text) == {"k": "a\nb\n"}


@pytest.mark.parametrize(
    "target, descriptor, message",
    [
        ("x", q.QuendrileScalar("x", comment_after="no"),
         "comment_after is only supported on a block mapping, a block sequence, or the document root"),
        ("list", q.QuendrileSequence([], comment_after="no"),
         "comment_after is only supported on a block mapping, a block sequence, or the document root"),
        ("list", q.QuendrileSequence([1], flow=True, comment_after="no"),
         "comment_after is only supported on a block mapping, a block sequence, or the document root"),
        ("key", q.QuendrileScalar("key", comment="no"), "a mapping key cannot carry an inline comment or comment_after"),
        ("key", q.QuendrileSequence([q.QuendrileTag("!t", 1)], flow=False, comment_after="no"),
         "a mapping key cannot carry an inline comment or comment_after"),
        ("tuple", q.QuendrileSequence(["x"]), "a comment inside a mapping key is not supported, since the key must stay on one line"),
    ],
)
def test_comment_errors(target, descriptor, message):
    def represent(obj):
        if obj == target or (target == "list" and isinstance(obj, list)) or (target == "tuple" and obj == ("t",)):
            return descriptor
        if obj == "x" and target == "tuple":
            return q.QuendrileScalar("x", comment_before="inside")
        return None

    obj = {"key": ["x"]} if target != "tuple" else {("t",): 1}
    with pytest.raises(ValueError, match="^" + message + "$"):
        dump(obj, represent)


def test_key_with_comment_before_is_accepted():
    text = dump({"key": 1}, lambda o: q.QuendrileScalar("key", comment_before="about") if o == "key" else None)
    assert text == "# about\nkey: 1\n"


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"comment": "a\x01b"}, "a comment cannot contain control character U+0001"),
        ({"comment_before": "a\x7fb"}, "a comment cannot contain control character U+007F"),
        ({"comment_after": "a\x9bb"}, "a comment cannot contain control character U+009B"),
        ({"comment": "a\uffffb"}, "a comment cannot contain control character U+FFFF"),
        ({"comment": "a\nb"}, "an inline comment cannot contain a line break"),
        ({"comment_before": "a\u2028b"}, "a comment cannot contain NEL, LS, or PS line breaks"),
    ],
)
def test_comments_the_scanner_would_refuse_are_refused_where_they_enter(kwargs, message):
    with pytest.raises(ValueError, match="^" + re.escape(message)):
        q.QuendrileScalar("x", **kwargs)
    with pytest.raises(ValueError, match="^" + re.escape(message)):
        q.QuendrileMapping([], **kwargs)


def test_comment_with_tab_and_hash_reloads():
    descriptor = q.QuendrileScalar("v", comment="\ta # b", comment_before="#x\n\n  y")
    text = dump({"k": "v"}, lambda o: descriptor if o == "v" else None)
    assert q.loads(text) == {"k": "v"}


# --- Tags on descriptors -------------------------------------------------------------


@pytest.mark.parametrize(
    "tag, text, expected",
    [
        ("tag:yaml.org,2002:map", None, "!!map\n  a: 1\n"),
        ("!local", None, "!local\n  a: 1\n"),
    ],
)
def test_collection_tags(tag, text, expected):
    descriptor = q.QuendrileMapping([("a", 1)], tag=tag)
    assert dump("r", lambda o: descriptor if o == "r" else None) == expected


@pytest.mark.parametrize("tag", ["map", "tag:a>b", "map\n", "!a b", "!x!y", "!a,b", "!<>", "!a\x00"])
def test_invalid_descriptor_tags(tag):
    with pytest.raises(QuendrileEncodeError, match="^invalid tag"):
        dump("r", lambda o: q.QuendrileSequence([], tag=tag) if o == "r" else None)


# --- Scalar styles -------------------------------------------------------------------


def scalar_text(descriptor, position="value", option=0):
    if position == "key":
        obj = {"k": 1}
        target = "k"
    elif position == "flow":
        obj = {"s": ["k"]}
        target = "k"
    else:
        obj = {"v": "k"}
        target = "k"

    def represent(o):
        if o == target:
            return descriptor
        if isinstance(o, list):
            return q.QuendrileSequence(o, flow=True)
        return None

    return dump(obj, represent, option=option)


@pytest.mark.parametrize(
    "descriptor, option, expected",
    [
        (q.QuendrileScalar("hello"), 0, "v: hello\n"),
        (q.QuendrileScalar("true"), 0, 'v: "true"\n'),
        (q.QuendrileScalar("12"), q.OPT_SINGLE_QUOTES, "v: '12'\n"),
        (q.QuendrileScalar(""), 0, 'v: ""\n'),
        (q.QuendrileScalar("a: b"), q.OPT_SINGLE_QUOTES, "v: 'a: b'\n"),
        (q.QuendrileScalar("it's: x"), q.OPT_SINGLE_QUOTES, "v: \"it's: x\"\n"),
        (q.QuendrileScalar("a\nb"), 0, "v: |-\n  a\n  b\n"),
        (q.QuendrileScalar("0x1F", tag="!!int"), 0, "v: !!int 0x1F\n"),
        (q.QuendrileScalar("1.5", tag="!!int"), 0, "v: !!int '1.5'\n"),
        (q.QuendrileScalar("1", tag="!!float"), 0, "v: !!float '1'\n"),
        (q.QuendrileScalar("true", tag="!!str"), 0, "v: !!str 'true'\n"),
        (q.QuendrileScalar("hello", tag="!!str"), 0, "v: !!str hello\n"),
        (q.QuendrileScalar("red", tag="!color"), 0, "v: !color 'red'\n"),
        (q.QuendrileScalar("a\tb", tag="!color"), 0, 'v: !color "a\\tb"\n'),
        (q.QuendrileScalar("true", tag="tag:yaml.org,2002:bool"), 0, "v: !!bool true\n"),
        (q.QuendrileScalar("true", style="plain"), 0, "v: true\n"),
        (q.QuendrileScalar("a\tb", style="single"), 0, "v: 'a\tb'\n"),
        (q.QuendrileScalar("\n\nx", style="literal"), 0, "v: |-\n\n\n  x\n"),
        (q.QuendrileScalar("x", style="folded"), 0, "v: >-\n  x\n"),
        (q.QuendrileScalar("a\x00\n", style="double"), 0, 'v: "a\\0\\n"\n'),
        (q.QuendrileScalar("a\x85b"), q.OPT_YAML_1_1, 'v: "a\\Nb"\n'),
        (q.QuendrileScalar("\x85x\n"), q.OPT_PYYAML_COMPAT, 'v: "\\Nx\\n"\n'),
        (q.QuendrileScalar("a\u2028b", tag="!color"), q.OPT_YAML_1_1, 'v: !color "a\\Lb"\n'),
        (q.QuendrileScalar("a\u2029b", style="double"), q.OPT_YAML_1_1, 'v: "a\\Pb"\n'),
        (q.QuendrileScalar("a\x85b"), 0, "v: a\x85b\n"),
    ],
)
def test_scalar_styles(descriptor, option, expected):
    text = scalar_text(descriptor, option=option)
    assert text == expected


@pytest.mark.parametrize("position", ["key", "flow"])
def test_block_styles_in_a_position_become_double_quoted(position):
    for style in ("literal", "folded", "double"):
        text = scalar_text(q.QuendrileScalar("a\nb", style=style), position)
        assert '"a\\nb"' in text
    assert '"a\\nb"' in scalar_text(q.QuendrileScalar("a\nb"), position)


def style_error(style, reason):
    return (f"a {style} scalar cannot represent this value without changing it on reload ({reason}); "
            'use "double" or the default style')


@pytest.mark.parametrize(
    "style, text, reason",
    [
        ("plain", "", "an empty string has no plain rendering"),
        ("plain", "a\nb", "a plain scalar cannot hold a line break"),
        ("plain", "a\tb", "it contains a tab or control character"),
        ("plain", "\ufeffab", "a leading byte order mark would be stripped on reload"),
        ("plain", " a", "leading or trailing spaces would be trimmed on reload"),
        ("plain", "- a", "it begins with a YAML indicator"),
        ("plain", "? a", "it begins with a YAML indicator"),
        ("plain", "&a", "it begins with a YAML indicator"),
        ("plain", "--- a", "it re-reads as a document marker"),
        ("plain", "...", "it re-reads as a document marker"),
        ("plain", "a:", "it contains a ':' mapping indicator"),
        ("plain", "a: b #c", "it contains a ':' mapping indicator"),
        ("plain", "a #b: c", "it contains a ' #' comment starter"),
        ("single", "a\nb", "single quotes cannot hold a line break"),
        ("single", "a\x01", "single quotes cannot escape a control character"),
        ("literal", "a\rb", "it contains a carriage return"),
        ("literal", "a\x7f", "it contains a non-printable control character"),
        ("folded", "a\nb", "folding would rewrite its line breaks"),
        ("literal", " a\nb", "its first line begins with whitespace"),
        ("literal", "\n\tb", "its first line begins with whitespace"),
    ],
)
def test_explicit_style_errors(style, text, reason):
    with pytest.raises(ValueError) as raised:
        scalar_text(q.QuendrileScalar(text, style=style))
    assert str(raised.value) == style_error(style, reason)


@pytest.mark.parametrize("style", ["plain", "single", "literal", "folded"])
@pytest.mark.parametrize("option", [q.OPT_YAML_1_1, q.OPT_PYYAML_COMPAT])
def test_explicit_styles_refuse_raw_line_separators_for_yaml_1_1_readers(style, option):
    with pytest.raises(ValueError) as raised:
        scalar_text(q.QuendrileScalar("a\x85b\n" if style == "literal" else "a\u2028b", style=style), option=option)
    assert str(raised.value) == style_error(style, "a YAML 1.1 reader takes U+0085, U+2028 and U+2029 for line breaks")


@pytest.mark.parametrize("text", ["-a", "a:b", "a#b", "---a", "a-b c"])
def test_explicit_plain_accepts(text):
    assert scalar_text(q.QuendrileScalar(text, style="plain")) == f"v: {text}\n"


@pytest.mark.parametrize("option", [0, q.OPT_PYYAML_COMPAT])
@pytest.mark.parametrize("text", ["?0", ":x", "a,b"])
def test_explicit_plain_is_quoted_where_a_flow_reader_would_misread_it(text, option):
    # PyYAML takes a "?" anywhere in a flow collection for a key indicator.
    written = scalar_text(q.QuendrileScalar(text, style="plain"), "flow", option)
    assert f'"{text}"' in written
    assert yaml.load(written, Loader=yaml.CSafeLoader) == {"s": [text]}


def test_tag_is_checked_before_the_style():
    with pytest.raises(QuendrileEncodeError):
        scalar_text(q.QuendrileScalar("", style="plain", tag="bad"))


# --- Options ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "option, width, expected",
    [
        (0, None, "k:\n  - a\n  - b\nn:\n"),
        (q.OPT_INDENT_4, None, "k:\n    - a\n    - b\nn:\n"),
        (q.OPT_INDENTLESS_SEQUENCES, None, "k:\n- a\n- b\nn:\n"),
        (q.OPT_FLOW_STYLE, None, "{k: [a, b], n: null}\n"),
        (q.OPT_EXPLICIT_START | q.OPT_EXPLICIT_END, None, "---\nk:\n  - a\n  - b\nn:\n...\n"),
        (q.OPT_NULL_AS_KEYWORD, None, "k:\n  - a\n  - b\nn: null\n"),
        (q.OPT_NULL_AS_TILDE, None, "k:\n  - a\n  - b\nn: ~\n"),
        (q.OPT_SORT_KEYS | q.OPT_FLOW_STYLE, 10, "{k: [a, b],\n  n: null}\n"),
    ],
)
def test_layout_options(option, width, expected):
    text = dump({"n": None, "k": ["a", "b"]} if option & q.OPT_SORT_KEYS else {"k": ["a", "b"], "n": None},
                option=option, width=width)
    assert text == expected
    assert q.loads(text) == {"k": ["a", "b"], "n": None}


def test_tagged_root_null_under_default_is_the_tag_alone():
    assert dump(q.QuendrileTag("!t", None)) == "!t\n"


def test_tagged_sequence_under_key_is_indented_even_when_indentless():
    text = dump({"k": q.QuendrileTag("!t", [1])}, option=q.OPT_INDENTLESS_SEQUENCES)
    assert text == "k: !t\n  - 1\n"


def test_long_key_takes_the_explicit_form():
    key = "k" * 1100
    assert q.loads(dump({key: 1})) == {key: 1}


def test_wide_plain_value_is_folded_in_quotes():
    text = dump({"k": "word " * 10 + "end"}, width=30)
    assert text.startswith('k: "word word')
    assert q.loads(text) == {"k": "word " * 10 + "end"}


def test_represent_output_reads_back_with_pyyaml():
    shared = {"x": [1, "two"]}
    obj = {"a": shared, "b": [shared, shared], "c": "multi\nline\n"}
    loaded = yaml.safe_load(dump(obj))
    assert loaded == obj
    assert loaded["a"] is loaded["b"][0] is loaded["b"][1]
