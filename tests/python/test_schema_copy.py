"""The document the validator reads is the one loads returns: aliases
expanded as the loaders expand them, merge keys applied, and no size limit
on what the document holds itself."""

import pytest

import quendrile
from quendrile.exceptions import QuendrileSchemaError


def violation(text, schema, option=None):
    try:
        quendrile.loads(text, schema=schema, option=option)
    except QuendrileSchemaError as error:
        return str(error).split(" at ")[0].removeprefix("schema validation failed: "), error.schema_path, \
            error.line, error.column
    return None


def props(**properties):
    return {"properties": properties}


ROADS = {"plain": None, "annotated": quendrile.OPT_ANNOTATED, "round-trip": quendrile.OPT_ROUND_TRIP,
         "includes": quendrile.OPT_INCLUDES}


@pytest.mark.parametrize("road", ROADS.values(), ids=ROADS.keys())
@pytest.mark.parametrize("text, schema, expected", [
    # merge keys: explicit keys win, earlier sources win
    ("base: &b {x: 1, y: 2}\nderived: {<<: *b, y: 3}\n",
     props(derived={"required": ["x"], "properties": {"y": {"const": 3}}}), None),
    ("a: &a {x: 1}\nb: &b {x: s}\nc: {<<: [*a, *b]}\n", props(c=props(x={"type": "integer"})), None),
    ("a: &a {x: 1, x: s}\nc: {<<: *a}\n", props(c=props(x={"type": "string"})), None),
    ("c:\n  <<: 5\n  k: 1\n", props(c={"properties": {"k": {}}, "additionalProperties": False}),
     ("additional property '<<' is not allowed", "$.c.<<", 2, 7)),
    ("a: &a {x: 1}\nc: {!!merge foo: *a}\n", props(c={"properties": {"x": {}}, "additionalProperties": False}), None),
    ('a: &a {x: 1}\nc: {"<<": *a}\n', props(c={"required": ["x"]}), ("missing required property 'x'", "$.c", 2, 4)),
    # an alias stands for the most recent definition before it
    ("a: &x 1\nb: *x\nc: &x two\nd: *x\n", props(b={"type": "integer"}, d={"type": "string"}), None),
    ("a: &x 1\nb: &y [*x]\nc: &x two\nd: *y\n", props(d={"items": {"type": "integer"}}), None),
    # reported at the alias
    ("a: &x 1\nb: *x\n", props(b={"type": "string"}), ("expected type string, found integer", "$.b", 2, 4)),
])
def test_copy(text, schema, expected, road):
    assert violation(text, schema, road) == expected


@pytest.mark.parametrize("option, expected", [
    (quendrile.OPT_YAML_1_1, None),
    (None, ("object has more than maxProperties 1", "$.c", 2, 4)),
])
def test_merge_key_identity_follows_the_reading_mode(option, expected):
    text = "a: &a {yes: 1}\nc: {true: 2, <<: *a}\n"
    assert violation(text, props(c={"maxProperties": 1}), option) == expected


def test_a_document_of_over_a_million_nodes_is_validated_to_its_end():
    count = 1_100_000
    text = "[" + "1, " * count + "x]"
    expected = ("expected type integer, found string", f"$[{count}]", 1, 3 * count + 2)
    assert violation(text, {"items": {"type": "integer"}}) == expected


# 1.1 million nodes through aliases, then a value the last alias copies
PAST_A_MILLION = ("a: &a [" + ", ".join(["1"] * 999) + "]\nb: [" + ", ".join(["*a"] * 1100) + "]\n"
                  "bad: &bad rm -rf /\nz: *bad\n")


@pytest.mark.parametrize("road", ROADS.values(), ids=ROADS.keys())
@pytest.mark.parametrize("schema, expected", [
    (props(b={"items": {"items": {"type": "integer"}}}), None),
    (props(b={"items": {"items": {"type": "string"}}}),
     ("expected type string, found integer", "$.b[0][0]", 1, 8)),  # at the anchored item
    # the syntax-tree copy once stopped at a million nodes and judged what lay past it as null
    (props(z={"maxLength": 3}), ("string is longer than maxLength 3", "$.z", 4, 4)),
], ids=["integers", "strings", "past the million"])
def test_alias_copies_past_a_million_nodes_are_validated_as_loads_returns_them(schema, expected, road):
    assert violation(PAST_A_MILLION, schema, road) == expected


def test_a_document_past_the_load_budget_is_never_judged():
    # The round trip keeps aliases unexpanded, so it loads what expands to
    # 11 million nodes; validating the aliases would need them all.
    text = "l0: &l0 [" + ", ".join(["x"] * 10) + "]\n" + "".join(
        f"l{i}: &l{i} [" + ", ".join([f"*l{i - 1}"] * 10) + "]\n" for i in range(1, 7))
    expected = ("document expands to too many nodes (possible alias bomb)", "$", 7, 45)
    assert violation(text, props(l6={"items": {"type": "array"}}), quendrile.OPT_ROUND_TRIP) == expected
