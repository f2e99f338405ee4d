"""Every load road reads a text alike.

The plain road, the annotated road, the include road and the round-trip road
(through to_dict()) must give the same value, or raise the same exception
class with the same message, line and column. Each table below holds the
texts of one reading rule; every row runs on every road. The differential
property test at the end asks the same of mutations of the YAML test suite's
inputs.
"""

import logging
import os

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import quendrile
from quendrile import (OPT_ANNOTATED, OPT_DUPLICATE_KEYS_ERROR, OPT_DUPLICATE_KEYS_WARN, OPT_INCLUDES,
                       OPT_PYYAML_COMPAT, OPT_REJECT_COMPLEX_KEYS, OPT_ROUND_TRIP, OPT_YAML_1_1, QuendrileAnnotatedDict,
                       QuendrileAnnotatedFloat, QuendrileAnnotatedInt, QuendrileAnnotatedList,
                       QuendrileAnnotatedStr)
from quendrile.exceptions import QuendrileComplexKeyError, QuendrileDuplicateKeyError, QuendrileParseError

from yaml_suite import suite_cases

INCLUDE_DIR = os.path.dirname(os.path.abspath(__file__))

ROADS = {
    "plain": lambda text, option: quendrile.loads(text, option=option),
    "annotated": lambda text, option: quendrile.loads(text, option=option | OPT_ANNOTATED),
    "include": lambda text, option: quendrile.loads(text, option=option | OPT_INCLUDES, include_dir=INCLUDE_DIR),
    "round trip": lambda text, option: quendrile.loads(text, option=option | OPT_ROUND_TRIP).to_dict(),
}

STREAM_ROADS = {
    "plain": lambda text, option: quendrile.loads_all(text, option=option),
    "annotated": lambda text, option: quendrile.loads_all(text, option=option | OPT_ANNOTATED),
    # A stream of comments alone is kept as one document without content,
    # so that its text can be written back; it holds no value.
    "round trip": lambda text, option: [
        document.to_dict()
        for document in quendrile.loads_all(text, option=option | OPT_ROUND_TRIP)
        if document.range() is not None],
}


class Raises:
    """An expected failure: exception class, message, 1-based line and column."""

    def __init__(self, cls, message, line, column):
        self.outcome = ("raises", cls.__name__, f"{message} at line {line}, column {column}", line, column)


def plain_form(value):
    """The value with annotated objects turned into their base classes, so
    that repr() tells every road's result apart only by what it holds."""
    bases = ((QuendrileAnnotatedDict, dict), (QuendrileAnnotatedList, list), (QuendrileAnnotatedStr, str),
             (QuendrileAnnotatedInt, int), (QuendrileAnnotatedFloat, float))
    if isinstance(value, dict):
        return {plain_form(k): plain_form(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain_form(item) for item in value]
    if isinstance(value, tuple):
        return tuple(plain_form(item) for item in value)
    for annotated, base in bases:
        if isinstance(value, annotated):
            return base(value)
    return value


def outcome(load, text, option):
    try:
        return ("value", repr(plain_form(load(text, option))))
    except Exception as error:  # noqa: BLE001 - the class is part of the outcome
        return ("raises", type(error).__name__, str(error), getattr(error, "line", None),
                getattr(error, "column", None))


def expected_outcome(expected):
    return expected.outcome if isinstance(expected, Raises) else ("value", repr(expected))


def check_every_road(text, expected, option=0, roads=ROADS):
    want = expected_outcome(expected)
    for name, load in roads.items():
        assert outcome(load, text, option) == want, f"{name} road"


def parse_error(message, line, column):
    return Raises(QuendrileParseError, message, line, column)


# Clip chomping keeps the last line break, and adds none where the input
# ends without one; strip and keep are unchanged.
CLIP_CHOMPING = [
    ("a: |\n  x", {"a": "x"}),
    ("a: |\n  x\n", {"a": "x\n"}),
    ("a: |\n  x\n\n\n", {"a": "x\n"}),
    ("a: >\n  x\n  y", {"a": "x y"}),
    ("- |\n  x\n  ", ["x\n"]),
    ("foo: |\n  x\n   ", {"foo": "x\n "}),
    ("--- |\n  x\n...\n", "x\n"),
    ("a: |-\n  x\n", {"a": "x"}),
    ("a: |+\n  x", {"a": "x"}),
    ("a: |+\n  x\n\n", {"a": "x\n\n"}),
]


@pytest.mark.parametrize("text, expected", CLIP_CHOMPING)
def test_clip_chomping_at_the_end_of_input(text, expected):
    check_every_road(text, expected)


MERGE_SOURCE = "b: &b {x: 1}\nc:\n"

# A key tagged as a merge key merges as "<<" does, in every reading mode.
MERGE_KEYS = [
    (MERGE_SOURCE + "  !!merge <<: *b\n  z: 2\n", {"b": {"x": 1}, "c": {"x": 1, "z": 2}}),
    (MERGE_SOURCE + "  !!merge m: *b\n", {"b": {"x": 1}, "c": {"x": 1}}),
    (MERGE_SOURCE + "  !!merge : *b\n  x: 2\n", {"b": {"x": 1}, "c": {"x": 2}}),
    ("%TAG !y! tag:yaml.org,2002:\n---\n" + MERGE_SOURCE + "  !y!merge <<: *b\n", {"b": {"x": 1}, "c": {"x": 1}}),
    (MERGE_SOURCE + "  <<: *b\n", {"b": {"x": 1}, "c": {"x": 1}}),
    # A quoted "<<" and a merge tag that a %TAG directive moved elsewhere are ordinary keys.
    (MERGE_SOURCE + "  '<<': *b\n", {"b": {"x": 1}, "c": {"<<": {"x": 1}}}),
    ("%TAG !! tag:example.com,2000:\n---\n" + MERGE_SOURCE + "  !!merge m: *b\n",
     {"b": {"x": 1}, "c": {"m": {"x": 1}}}),
    # Sources that are no mappings gather under one "<<" key.
    ("<<: 2\n!!merge x: 3\n<<: 4\n", {"<<": [2, 3, 4]}),
]


@pytest.mark.parametrize("option", [0, OPT_YAML_1_1, OPT_PYYAML_COMPAT])
@pytest.mark.parametrize("text, expected", MERGE_KEYS)
def test_tagged_merge_keys(text, expected, option):
    check_every_road(text, expected, option)


SHALLOW = "flow content must be indented more than its block context"

# Inside a block collection every line of a flow collection is indented more
# than the block, whatever its first token; a closing bracket alone may stand
# at the block's own indentation.
FLOW_INDENTATION = [
    ("k: [\n  a\n]\n", {"k": ["a"]}),
    ('k: [\n  "a"\n]\n', {"k": ["a"]}),
    ("k: {\n  a: 1\n}\n", {"k": {"a": 1}}),
    ("a:\n  k: [\n    b\n  ]\n", {"a": {"k": ["b"]}}),
    ("k: [a,\n  b]\n", {"k": ["a", "b"]}),
    ("[\na\n]\n", ["a"]),
    ("k: [a\nb]\n", parse_error(SHALLOW, 2, 1)),
    ("k: [a,\nb]\n", parse_error(SHALLOW, 2, 1)),
    ("k: ['a',\nb]\n", parse_error(SHALLOW, 2, 1)),
    ("k: [a\n{b: c}]\n", parse_error(SHALLOW, 2, 1)),
    ("a:\n  k: [\n ]\n", parse_error(SHALLOW, 3, 2)),
]


@pytest.mark.parametrize("text, expected", FLOW_INDENTATION)
def test_flow_collection_indentation_in_block_context(text, expected):
    check_every_road(text, expected)


# A ":" right after a closed flow collection (or a quoted key) is a value
# indicator only inside that flow context.
ADJACENT_VALUES = [
    ("- {}\n- [:v]\n", [{}, [":v"]]),
    ("- x\n- [:v]\n", ["x", [":v"]]),
    ('- {"a": 1}\n- [:v]\n', [{"a": 1}, [":v"]]),
    ("[{}, [:v]]", [{}, [":v"]]),
    ('{"a":b}', {"a": "b"}),
    ("[[a]: b]", [{("a",): "b"}]),
]


@pytest.mark.parametrize("text, expected", ADJACENT_VALUES)
def test_adjacent_value_state(text, expected):
    check_every_road(text, expected)
    check_every_road(text, [expected], roads=STREAM_ROADS)


def test_adjacent_value_state_ends_with_its_document():
    check_every_road("{}\n---\n[:v]\n", [{}, [":v"]], roads=STREAM_ROADS)


# An explicit document without content is a null document on the plain and
# annotated roads and in every stream; the composing roads of loads (round
# trip, includes) drop it, so their first document may be the next one. The
# round-trip texts are kept byte for byte, dropped documents included.
EMPTY_DOCUMENTS = [
    # text, plain first document, composing roads' documents, stream
    ("---\n---\na: 1\n", None, [{"a": 1}], [None, {"a": 1}]),
    ("%YAML 1.1\n---\n", None, [], [None]),
    ("--- # nothing\n...\n%YAML 1.2\n---\nb: 1\n", None, [{"b": 1}], [None, {"b": 1}]),
    ("a: 1\n---\n", {"a": 1}, [{"a": 1}], [{"a": 1}, None]),
    ("a: 1\n---\n---\nb: 2\n---\n", {"a": 1}, [{"a": 1}, {"b": 2}], [{"a": 1}, None, {"b": 2}, None]),
    ("--- !!str\n---\n", "", [""], ["", None]),
]


@pytest.mark.parametrize("text, first, composed, documents", EMPTY_DOCUMENTS)
def test_composing_roads_drop_empty_explicit_documents(text, first, composed, documents):
    check_every_road(text, first, roads={name: ROADS[name] for name in ("plain", "annotated")})
    check_every_road(text, composed[0] if composed else None, roads={"include": ROADS["include"]})
    check_every_road(text, documents, roads=STREAM_ROADS)
    document = quendrile.loads(text, option=OPT_ROUND_TRIP)
    assert document.to_dict() == (composed[0] if len(composed) == 1 else composed)
    assert document.to_yaml() == text.encode()
    assert b"".join(part.to_yaml() for part in quendrile.loads_all(text, option=OPT_ROUND_TRIP)) == text.encode()


def test_a_trailing_marker_leaves_one_document_to_index_by_key():
    assert quendrile.loads("a: 1\n---\n", option=OPT_ROUND_TRIP)["a"] == 1


# The syntax-tree roads accept exactly what the plain road accepts.
STRUCTURE = [
    ("a: b\n&x c\n", parse_error("expected ':' after mapping key", 2, 1)),
    ("a: 1\n!t\n", parse_error("expected ':' after mapping key", 2, 1)),
    ("? a\n: b\nc\n", parse_error("expected ':' after mapping key", 3, 1)),
    ("- |-2\n x\n", parse_error("expected '-' before a block sequence item", 2, 2)),
    ("?\n-\n: v\n", {(None,): "v"}),
    ("? - a\n: b\n", {("a",): "b"}),
    ("a:\n- b\n-\n", {"a": ["b", None]}),
    ("- - a\n  -\n- b\n", [["a", None], "b"]),
    ("[a, [b], {c: d}, e: f, ? g : h, : i]", ["a", ["b"], {"c": "d"}, {"e": "f"}, {"g": "h"}, {None: "i"}]),
]


@pytest.mark.parametrize("text, expected", STRUCTURE)
def test_every_road_accepts_what_the_plain_road_accepts(text, expected):
    check_every_road(text, expected)


COMPLEX_KEYS = [
    ("[a]: 1\n", Raises(QuendrileComplexKeyError, "complex mapping key (a sequence used as a key)", 1, 1)),
    ("a:\n  ? {b: c}\n  : 1\n", Raises(QuendrileComplexKeyError, "complex mapping key (a mapping used as a key)", 2, 3)),
    ("[[a]: 1]\n", Raises(QuendrileComplexKeyError, "complex mapping key (a sequence used as a key)", 1, 2)),
    ("? !x [a]\n: 1\n", {("a",): 1}),
]


@pytest.mark.parametrize("text, expected", COMPLEX_KEYS)
def test_complex_keys_refused_on_every_road(text, expected):
    check_every_road(text, expected, OPT_REJECT_COMPLEX_KEYS)
    check_every_road(text, [expected] if not isinstance(expected, Raises) else expected, OPT_REJECT_COMPLEX_KEYS,
                     roads=STREAM_ROADS)


# %TAG redefinitions of "!" and "!!" hold on every road.
TAG_HANDLES = [
    ("%TAG !! tag:example.com,2000:app/\n---\n!!int 1\n", "1"),
    ("%TAG ! tag:yaml.org,2002:\n---\n- !int 1\n- !str\n- !!int 2\n", [1, "", 2]),
    ("!!int 1", 1),
]


@pytest.mark.parametrize("text, expected", TAG_HANDLES)
def test_tag_handle_redefinitions(text, expected):
    check_every_road(text, expected)


def test_tag_handles_belong_to_their_document():
    check_every_road("%TAG ! tag:yaml.org,2002:\n--- !int 1\n...\n--- !int 2\n", [1, "2"], roads=STREAM_ROADS)


# A tagged collection key reads as the tuple an untagged one gets.
TAGGED_KEYS = [
    ("? !x [b, c]\n: 1\n", {("b", "c"): 1}),
    ("? !x {b: c}\n: 1\n", {(("b", "c"),): 1}),
    ("? [!x [b], !y c]\n: 1\n", {(("b",), "c"): 1}),
    ("? &k !x [a]\n: *k\n", {("a",): ["a"]}),
    ("!x [a]: 1\n", {("a",): 1}),
]


@pytest.mark.parametrize("text, expected", TAGGED_KEYS)
def test_tagged_collection_keys(text, expected):
    check_every_road(text, expected)


@pytest.mark.parametrize("text, expected", [
    ("? !x [b, c]\n: 1\n", {("X", ("b", "c")): 1}),
    ("? [!x [b], !y c]\n: 1\n", {(("X", ("b",)), "C"): 1}),
])
def test_tagged_collection_keys_go_through_their_hooks(text, expected):
    # The round-trip road reads without hooks.
    hooks = {"!x": lambda value: ("X", value), "!y": str.upper}
    for option in (0, OPT_ANNOTATED):
        assert plain_form(quendrile.loads(text, option=option, tags=hooks)) == expected
    assert plain_form(quendrile.loads(text, option=OPT_INCLUDES, include_dir=INCLUDE_DIR, tags=hooks)) == expected


def duplicate(message, line, column):
    return Raises(QuendrileDuplicateKeyError, f"duplicate mapping key: {message}", line, column)


# With OPT_DUPLICATE_KEYS_ERROR: a custom tag does not make a key distinct;
# the key is shown as YAML text, at its content after its properties.
DUPLICATE_KEYS = [
    ("!x a: 1\na: 2\n", duplicate("a", 2, 1)),
    ("a: 1\n!x a: 2\n", duplicate("a", 2, 4)),
    ("!x a: 1\n!y a: 2\n", duplicate("a", 2, 4)),
    ("!<tag:yaml.org,2002:str> a: 1\na: 2\n", duplicate("a", 2, 1)),
    ("&a a: 1\n&b a: 2\n", duplicate("a", 2, 4)),
    ("? a\n: 1\n? a\n: 2\n", duplicate("a", 3, 3)),
    ("?\n: 1\n?\n: 2\n", duplicate("null", 3, 1)),
    (": 1\n: 2\n", duplicate("null", 2, 1)),
    ("!x : 1\n!x : 2\n", duplicate("''", 2, 4)),
    ("1: a\n1.0: b\n", duplicate("1.0", 2, 1)),
    ("true: 1\nTrue: 2\n", duplicate("true", 2, 1)),
    ("null: 1\n~: 2\n", duplicate("null", 2, 1)),
    ("&a x: 1\n*a : 2\n", duplicate("x", 2, 1)),
    ("[1, 2]: 1\n[1, 2]: 2\n", duplicate("[1, 2]", 2, 1)),
    ("{a: [1]}: 1\n{a: [1]}: 2\n", duplicate("{a: [1]}", 2, 1)),
    ("? !x [b]\n: 1\n? [b]\n: 2\n", duplicate("[b]", 3, 3)),
    ("- {a: 1, &x a: 2}\n", duplicate("a", 1, 13)),
    ("!x a: 1\n!x b: 2\n", {"a": 1, "b": 2}),
    # The first repeat in the order the keys complete, and only once the
    # whole text has read: a syntax error anywhere comes first.
    ("a: 1\na: {b: 1, b: 2}\n", duplicate("b", 2, 11)),
    ("a: 1\na: 2\nb\n", parse_error("expected ':' after mapping key", 3, 1)),
    ("a: 1\na: 2\n---\n[\n", parse_error("unclosed flow collection at end of input", 5, 1)),
    ("'1': a\n1: b\n", {"1": "a", 1: "b"}),
]


@pytest.mark.parametrize("text, expected", DUPLICATE_KEYS)
def test_duplicate_keys(text, expected):
    check_every_road(text, expected, OPT_DUPLICATE_KEYS_ERROR)


@pytest.mark.parametrize("text", ["!x a: 1\na: 2\n", "{x: 1}: 1\n? {x: 1}\n: 2\n"])
def test_duplicate_key_warnings(text, caplog):
    caplog.set_level(logging.WARNING, logger="quendrile")
    warnings = {}
    for name, load in ROADS.items():
        caplog.clear()
        load(text, OPT_DUPLICATE_KEYS_WARN)
        warnings[name] = [record.getMessage() for record in caplog.records if record.name == "quendrile"]
    assert len(warnings["plain"]) == 1
    assert all(found == warnings["plain"] for found in warnings.values()), warnings


def scalar_positions(value):
    """(text, line, column, end line, end column) of every annotated scalar."""
    if isinstance(value, dict):
        return [p for k, v in value.items() for p in scalar_positions(k) + scalar_positions(v)]
    if isinstance(value, list):
        return [p for item in value for p in scalar_positions(item)]
    return [(str(value), value.__line__, value.__column__, value.__end_line__, value.__end_column__)]


# A byte order mark that opens a document takes no column; one inside
# content is a character like any other.
BYTE_ORDER_MARKS = [
    ("\ufeffa: b\n...\n\ufeffc: d\n", [{"a": "b"}, {"c": "d"}],
     [("a", 1, 1, 1, 2), ("b", 1, 4, 1, 5), ("c", 3, 1, 3, 2), ("d", 3, 4, 3, 5)]),
    ("\ufeff--- x\n...\n\ufeff%YAML 1.2\n--- y\n", ["x", "y"], [("x", 1, 5, 1, 6), ("y", 4, 5, 4, 6)]),
    ("a: \ufeffb\n", [{"a": "\ufeffb"}], [("a", 1, 1, 1, 2), ("\ufeffb", 1, 4, 1, 6)]),
    ('- "\ufeff"\n', [["\ufeff"]], [("\ufeff", 1, 3, 1, 6)]),
]


@pytest.mark.parametrize("text, documents, positions", BYTE_ORDER_MARKS)
def test_byte_order_marks_at_document_starts(text, documents, positions):
    check_every_road(text, documents, roads=STREAM_ROADS)
    if len(documents) == 1:  # a round-trip document reads several documents as their list
        check_every_road(text, documents[0])
    assert [p for document in quendrile.loads_all(text, option=OPT_ANNOTATED)
            for p in scalar_positions(document)] == positions


# The differential property test: mutations of the suite's inputs. CI runs a
# few hundred examples; QUENDRILE_ROAD_EXAMPLES asks for a longer run.
SUITE_TEXTS = sorted({(directory / "in.yaml").read_text(encoding="utf-8", errors="replace")
                      for _, directory in suite_cases()})
EXAMPLES = int(os.environ.get("QUENDRILE_ROAD_EXAMPLES", "300"))
PIECES = list(" \n-:?,[]{}#&*!|>'\"%\t") + ["a", "0", "\r\n", "  ", "---", "...", "\ufeff", "<<", "!!merge "]


def mutated(text, edits):
    """The text after each edit: (kind, where in thousandths of the text, piece)."""
    for kind, where, piece in edits:
        at = where * len(text) // 1000
        if kind == "delete":
            text = text[:at] + text[at + len(piece):]
        elif kind == "insert":
            text = text[:at] + piece + text[at:]
        elif kind == "replace":
            text = text[:at] + piece + text[at + 1:]
        else:  # repeat the line at that point
            start = text.rfind("\n", 0, at) + 1
            end = text.find("\n", at)
            line = text[start:] if end < 0 else text[start:end + 1]
            text = text[:start] + line + text[start:]
    return text


EDITS = st.lists(st.tuples(st.sampled_from(["delete", "insert", "replace", "repeat"]),
                           st.integers(min_value=0, max_value=1000), st.sampled_from(PIECES)),
                 min_size=1, max_size=3)


def accepted(road_outcome):
    """The outcome reduced to acceptance: the error itself, or that it loaded."""
    return road_outcome if road_outcome[0] == "raises" else ("accepted",)


def road_outcomes(text, option=0):
    """(road, its outcome, the plain road's) for every road, compared where
    the roads are meant to agree. The include and round-trip roads of loads
    drop empty explicit documents (so they may read another first document
    where the plain road reads None), and a round-trip document of several
    documents reads as their list: there only acceptance is compared."""
    plain = outcome(ROADS["plain"], text, option)
    pairs = [("annotated", outcome(ROADS["annotated"], text, option), plain)]
    include = outcome(ROADS["include"], text, option)
    try:
        documents = len(quendrile.loads(text, option=option | OPT_ROUND_TRIP))
    except Exception:  # noqa: BLE001 - the outcome below holds the error
        documents = 1
    trip = outcome(ROADS["round trip"], text, option)
    if plain == ("value", "None"):
        pairs += [("include", accepted(include), accepted(plain)), ("round trip", accepted(trip), accepted(plain))]
    else:
        pairs.append(("include", include, plain))
        pairs.append(("round trip", trip if documents == 1 else accepted(trip),
                      plain if documents == 1 else accepted(plain)))
    stream = outcome(STREAM_ROADS["plain"], text, option)
    pairs += [(f"{name} stream", outcome(STREAM_ROADS[name], text, option), stream)
              for name in ("annotated", "round trip")]
    return pairs


@settings(max_examples=EXAMPLES, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(source=st.sampled_from(SUITE_TEXTS), edits=EDITS,
       option=st.sampled_from([0, OPT_DUPLICATE_KEYS_ERROR, OPT_REJECT_COMPLEX_KEYS, OPT_YAML_1_1]))
def test_syntax_tree_roads_agree_with_the_plain_road(source, edits, option):
    text = mutated(source, edits)
    for name, got, want in road_outcomes(text, option):
        assert got == want, f"{name} road on {text!r} with option {option}"


def test_suite_inputs_agree_on_every_road():
    for text in SUITE_TEXTS:
        for name, got, want in road_outcomes(text):
            assert got == want, f"{name} road on {text!r}"
