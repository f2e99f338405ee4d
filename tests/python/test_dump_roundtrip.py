"""Round trips: what dumps and to_json write reads back as the same objects,
with our own reader and with readers we did not write."""

import io
import json
import math

import pytest
import yaml
from hypothesis import HealthCheck, assume, example, given, settings
from hypothesis import strategies as st

import quendrile as q

TRICKY_WORDS = [
    "", " ", "yes", "No", "on", "OFF", "y", "n", "null", "Null", "~", "true", "False", ".inf", "-.Inf", ".nan",
    "<<", "=", "...", "---", "- a", "-", "? x", ":", "a: b", "a:", "a #b", "#", "!tag", "&a", "*a", "|", ">",
    "%x", "@x", "`x", "'", '"', "[", "]", "{", "}", ",", "0", "-1", "+1", "1.5", "1e5", "1E+5", "0x1F", "0o17",
    "012", "0b101", "1_000", "1:30", "-1:30:00", "190:20:30.15", "_1", ".5", "1.", "2001-12-14",
    "2001-12-14 21:59:43.10 -5", "2001-12-14t21:59:43.10-05:00", "2001-1-1 1:00:00", "\ufeffx", "a\tb", "\t",
    "a\nb", "a\n", "\n", "\n\nx", " a\nb", "a\r\nb", "a\x85b", "a\u2028b", "a\u2029b", "x ", " x", "a  b",
    "aaa bbb ccc ddd eee", "é ü", "\x00", "\x7f", "\x9b", "\ufffe", "\U0001f600",
]

texts = st.one_of(
    st.text(),
    st.sampled_from(TRICKY_WORDS),
    st.lists(st.sampled_from(TRICKY_WORDS + ["a", "b", " "]), max_size=6).map("".join),
    st.text(alphabet="ab :#-\t\n\r\x85\u2028'\"\\,[]{}", max_size=12),
)
scalars = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(),
    st.integers(min_value=-(10**60), max_value=10**60),
    st.floats(allow_nan=False),
    texts,
)
keys = st.one_of(texts, st.integers(), st.none(), st.floats(allow_nan=False))
documents = st.recursive(
    scalars,
    lambda children: st.one_of(st.lists(children, max_size=5), st.dictionaries(keys, children, max_size=5)),
    max_leaves=25,
)

LAYOUT_OPTIONS = [
    0, q.OPT_INDENT_4, q.OPT_INDENTLESS_SEQUENCES, q.OPT_FLOW_STYLE, q.OPT_SORT_KEYS,
    q.OPT_EXPLICIT_START, q.OPT_EXPLICIT_END, q.OPT_SINGLE_QUOTES, q.OPT_NULL_AS_KEYWORD, q.OPT_NULL_AS_TILDE,
]
layouts = st.builds(
    lambda picked, width: (sum(set(picked)) if not {q.OPT_NULL_AS_KEYWORD, q.OPT_NULL_AS_TILDE} <= set(picked)
                           else q.OPT_NULL_AS_TILDE, width),
    st.lists(st.sampled_from(LAYOUT_OPTIONS), max_size=4),
    st.sampled_from([None, 0, 1, 6, 20, 80]),
)
MODES = [0, q.OPT_YAML_1_1, q.OPT_PYYAML_COMPAT]
FAST = settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])


@FAST
@given(documents, st.sampled_from(MODES), layouts)
def test_loads_reads_back_what_dumps_wrote(obj, mode, layout):
    option, width = layout
    text = q.dumps(obj, option=mode | option, width=width)
    assert q.loads(text, option=mode) == obj, text


@FAST
@given(documents, layouts)
def test_pyyaml_reads_back_yaml11_output(obj, layout):
    option, width = layout
    for mode in (q.OPT_YAML_1_1, q.OPT_PYYAML_COMPAT):
        text = q.dumps(obj, option=mode | option, width=width)
        assert yaml.load(text, Loader=yaml.CSafeLoader) == obj, text


# Texts that look almost like 1.1 numbers (digits and prefixes with
# underscores, signs, dots, exponents, colons) or put "?" and ":" next to each
# other and to the flow indicators.
number_like_texts = st.one_of(
    st.builds(lambda *parts: "".join(parts), st.sampled_from(["", "+", "-"]),
              st.sampled_from(["0x", "0b", "0o", "0", "1", ".", ""]),
              st.text(alphabet="0179aFeE_.:+-?", max_size=4)),
    st.text(alphabet="0123456789_+-.:?xXoObBeE", max_size=8),
    st.lists(st.sampled_from(["0x", "0b", "0o", "0", "1", "9", "_", "+", "-", ".", ":", "?", "e", "E", "a", " ",
                              "inf", ",", "[", "]", "{", "}", "#", "!"]), max_size=6).map("".join),
)


@settings(max_examples=1500, deadline=None)
@given(number_like_texts, st.sampled_from([0, q.OPT_FLOW_STYLE]))
@example("0x_", 0)
@example("+0b__", 0)
@example("a:?", q.OPT_FLOW_STYLE)
@example("?a", q.OPT_FLOW_STYLE)
def test_pyyaml_reads_back_number_like_texts(text, style):
    obj = [text, {text: text}]
    for mode in (q.OPT_YAML_1_1, q.OPT_PYYAML_COMPAT):
        written = q.dumps(obj, option=mode | style)
        assert yaml.load(written, Loader=yaml.CSafeLoader) == obj, written


def without_ruamel_line_breaks(obj):
    """ruamel.yaml breaks lines at NEL, LS and PS even when reading YAML 1.2,
    where they are ordinary characters; leave them out of its inputs."""
    text = json.dumps(obj)
    return not any(c in text for c in ("\\u0085", "\\u2028", "\\u2029"))


def ruamel_core_schema_constructor(ruamel_yaml):
    """ruamel.yaml adds dates to the YAML 1.2 core schema; a core-schema
    reader keeps them as texts."""
    safe = ruamel_yaml.constructor.SafeConstructor

    class CoreSchemaConstructor(safe):
        pass

    CoreSchemaConstructor.add_constructor("tag:yaml.org,2002:timestamp", safe.construct_yaml_str)
    return CoreSchemaConstructor


@FAST
@given(documents.filter(without_ruamel_line_breaks), layouts)
def test_ruamel_reads_back_yaml12_output(obj, layout):
    ruamel_yaml = pytest.importorskip("ruamel.yaml")
    option, width = layout
    # ruamel.yaml reads the "..." after a root block scalar of line breaks
    # alone ("|+" and empty lines) as part of the text; libyaml does not.
    assume(not (option & q.OPT_EXPLICIT_END and isinstance(obj, str) and obj and not obj.strip("\n")))
    text = q.dumps(obj, option=option, width=width)
    reader = ruamel_yaml.YAML(typ="safe", pure=True)
    reader.Constructor = ruamel_core_schema_constructor(ruamel_yaml)
    assert reader.load(io.BytesIO(text)) == obj, text


json_scalars = st.one_of(st.none(), st.booleans(), st.integers(), st.floats(allow_nan=False, allow_infinity=False),
                         st.text())
json_documents = st.recursive(
    json_scalars,
    lambda children: st.one_of(st.lists(children, max_size=5), st.dictionaries(st.text(), children, max_size=5)),
    max_leaves=25,
)


@FAST
@given(json_documents, st.sampled_from([0, q.OPT_INDENT_2, q.OPT_INDENT_4, q.OPT_SORT_KEYS]))
def test_json_reads_back_what_to_json_wrote(obj, option):
    text = q.to_json(obj, option=option)
    assert json.loads(text) == obj
    if option & q.OPT_SORT_KEYS == 0 and option != 0:
        assert text.decode() == json.dumps(obj, indent=2 if option == q.OPT_INDENT_2 else 4,
                                           ensure_ascii=False).replace("\u2028", "\\u2028").replace(
            "\u2029", "\\u2029") or _floats_differ(obj)


def _floats_differ(obj):
    """json writes 1e+16 where we write 1.0e+16; such documents are compared by value only."""
    return "e" in json.dumps(obj) or "Infinity" in json.dumps(obj)


@pytest.mark.parametrize("value", [math.inf, -math.inf, 0.0, -0.0, 5e-324, 1.7976931348623157e308, 2**64, -(2**64)])
@pytest.mark.parametrize("mode", MODES)
def test_number_edges_read_back(value, mode):
    assert q.loads(q.dumps([value], option=mode), option=mode) == [value]
    assert yaml.load(q.dumps([value], option=q.OPT_YAML_1_1), Loader=yaml.CSafeLoader) == [value]


def untagged(obj):
    """QuendrileTag compares by identity; compare tags by their text and value."""
    if isinstance(obj, q.QuendrileTag):
        return ("tag", obj.tag, untagged(obj.value))
    if isinstance(obj, list):
        return [untagged(item) for item in obj]
    if isinstance(obj, dict):
        return {untagged(key): untagged(value) for key, value in obj.items()}
    return obj


def tagged(children):
    return st.builds(q.QuendrileTag, st.sampled_from(["!t", "!x-y", "!a[b", "!"]), children)


# A scalar under a custom tag reads back as its text (the tag's handler
# decides what it means), so only texts are tagged here.
tagged_scalars = st.one_of(scalars, tagged(texts))
tagged_keys = st.one_of(keys, tagged(texts))
tagged_documents = st.recursive(
    tagged_scalars,
    lambda children: st.one_of(
        st.lists(children, max_size=4),
        st.dictionaries(tagged_keys, children, max_size=4),
        tagged(st.lists(children, max_size=3)),
        tagged(st.dictionaries(keys, children, max_size=3)),
    ),
    max_leaves=20,
)


@FAST
@given(tagged_documents, st.sampled_from(MODES), layouts)
def test_tags_read_back(obj, mode, layout):
    option, width = layout
    text = q.dumps(obj, option=mode | option, width=width)
    assert untagged(q.loads(text, option=mode | q.OPT_PASSTHROUGH_TAG)) == untagged(obj), text
