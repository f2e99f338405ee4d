"""Verdicts of schema validation against jsonschema's Draft7Validator on
random schemas over every supported keyword and random YAML documents,
including repeated keys, tagged empty nodes, merge keys and large divisors.
The oracle judges the value loads returns; validation must give the same
verdict on the plain and the annotated road.

One listed difference: for a float divisor, multipleOf accepts a quotient
within two units in its last place of an integer (0.3 is a multiple of 0.1),
where jsonschema asks the binary quotient to be integral; the oracle is given
that tolerance.

The run is kept modest; QUENDRILE_DIFFERENTIAL_EXAMPLES sets a longer one."""

import math
import os

import jsonschema
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quendrile as q
from quendrile.exceptions import QuendrileSchemaError

EXAMPLES = int(os.environ.get("QUENDRILE_DIFFERENTIAL_EXAMPLES", "800"))


def tolerant_multiple_of(validator, divisor, instance, schema):
    errors = list(jsonschema._keywords.multipleOf(validator, divisor, instance, schema))
    if errors and isinstance(divisor, float) and validator.is_type(instance, "number"):
        quotient = instance / divisor
        if math.isfinite(quotient) and abs(quotient - round(quotient)) <= 2 * 2.0**-52 * abs(quotient):
            return
    yield from errors


Oracle = jsonschema.validators.extend(jsonschema.Draft7Validator, {"multipleOf": tolerant_multiple_of})

# --- Documents --------------------------------------------------------------------

KEYS = ["a", "b", "port", "ab", "ba"]
SCALARS = ["1", "0", "-3", "7", "2.5", "0.3", "1.5", "1e-9", "1e20", "3.0", "12345678901234567890123",
           str(2**70 * 3), str(2**64 + 1), "-" + str(10**30), "true", "false", "null", "~", "x", "abc", "'12'",
           '"a b"', "é€", "''", "!x", "!!str", "!!null", "!!str 5"]


@st.composite
def documents(draw, depth=0):
    """Flow-style YAML text of a random value."""
    kind = draw(st.sampled_from(["scalar", "scalar", "list", "map"] if depth < 3 else ["scalar"]))
    if kind == "scalar":
        return draw(st.sampled_from(SCALARS))
    if kind == "list":
        items = draw(st.lists(documents(depth + 1), max_size=4))
        return "[" + ", ".join(item + " " for item in items) + "]"
    entries = []
    for _ in range(draw(st.integers(0, 5))):
        if draw(st.integers(0, 5)) == 0:  # a merge key
            sources = draw(st.lists(st.dictionaries(st.sampled_from(KEYS), st.sampled_from(SCALARS), max_size=3),
                                    min_size=1, max_size=2))
            texts = ["{" + ", ".join(f"{k}: {v} " for k, v in source.items()) + "}" for source in sources]
            entries.append("<<: " + (texts[0] if len(texts) == 1 else "[" + ", ".join(texts) + "]"))
        else:  # keys repeat often: five names only
            entries.append(draw(st.sampled_from(KEYS)) + ": " + draw(documents(depth + 1)) + " ")
    return "{" + ", ".join(entries) + "}"


# --- Schemas ------------------------------------------------------------------------

NUMBERS = st.sampled_from([0, 1, 2, 3, 7, -3, 2.5, 0.1, 0.3, 1e-9, 1e20, 10**20, 10**6, 1e6, 2**63, -2**70,
                           2**70, 2**64 + 1, 12345678901234567890123, 1.5])
DIVISORS = st.sampled_from([1, 2, 3, 7, 0.1, 0.5, 2.5, 1e-9, 10**20, 10**6, 1e6, 1e20, 2**70, 1e-300])
COUNTS = st.sampled_from([0, 1, 2, 3, 5, 2**63, 2**64, 10**30, -1, -2**70])
VALUES = st.recursive(
    st.one_of(st.none(), st.booleans(), NUMBERS, st.sampled_from(["", "x", "abc", "12", "a b", "é€"])),
    lambda children: st.one_of(st.lists(children, max_size=3),
                               st.dictionaries(st.sampled_from(KEYS), children, max_size=3)),
    max_leaves=6)
TYPES = st.sampled_from(["null", "boolean", "integer", "number", "string", "array", "object"])
PATTERNS = st.sampled_from(["^a", "b", "[0-9]", "^$", "a|b", "^.{2}$"])


def schemas(depth=0):
    """Schema mappings; below the top, also true and false (but not as
    "items", where jsonschema's additionalItems cannot take one)."""
    deeper = schemas(depth + 1) if depth < 3 else st.just({})
    sub = st.one_of(st.booleans(), deeper)
    keyword = st.one_of(
        st.tuples(st.just("type"), st.one_of(TYPES, st.lists(TYPES, min_size=1, max_size=3, unique=True))),
        st.tuples(st.just("enum"), st.lists(VALUES, min_size=1, max_size=4)),
        st.tuples(st.just("const"), VALUES),
        st.tuples(st.sampled_from(["minimum", "maximum", "exclusiveMinimum", "exclusiveMaximum"]), NUMBERS),
        st.tuples(st.just("multipleOf"), DIVISORS),
        st.tuples(st.sampled_from(["minLength", "maxLength", "minItems", "maxItems", "minProperties",
                                   "maxProperties"]), COUNTS),
        st.tuples(st.just("pattern"), PATTERNS),
        st.tuples(st.just("required"), st.lists(st.sampled_from(KEYS), max_size=3, unique=True)),
        st.tuples(st.just("properties"), st.dictionaries(st.sampled_from(KEYS), sub, max_size=3)),
        st.tuples(st.just("patternProperties"), st.dictionaries(PATTERNS, sub, max_size=2)),
        st.tuples(st.just("additionalProperties"), sub),
        st.tuples(st.just("propertyNames"), sub),
        st.tuples(st.just("dependencies"), st.dictionaries(
            st.sampled_from(KEYS), st.one_of(sub, st.lists(st.sampled_from(KEYS), max_size=2, unique=True)),
            max_size=2)),
        st.tuples(st.just("items"), st.one_of(deeper, st.lists(sub, max_size=3))),
        st.tuples(st.just("additionalItems"), sub),
        st.tuples(st.just("uniqueItems"), st.booleans()),
        st.tuples(st.just("contains"), sub),
        st.tuples(st.sampled_from(["allOf", "anyOf", "oneOf"]), st.lists(sub, min_size=1, max_size=3)),
        st.tuples(st.just("not"), sub),
    )
    return st.lists(keyword, max_size=4).map(dict)


def passes(text, schema, option):
    try:
        q.loads(text, schema=schema, option=option)
        return True
    except QuendrileSchemaError:
        return False


@settings(max_examples=EXAMPLES, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(text=documents(), schema=schemas())
def test_verdicts_agree_with_jsonschema(text, schema):
    expected = Oracle(schema).is_valid(q.loads(text))
    assert passes(text, schema, 0) == expected, (text, q.loads(text))
    assert passes(text, schema, q.OPT_ANNOTATED) == expected, (text, q.loads(text))
