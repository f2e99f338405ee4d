"""Hostile schemas and documents end in bounded time and memory: $ref
fan-out and cycles stop at the $ref budget, the walk stops at the first
violation, enums and uniqueness hash, patterns run in linear time, and depth
costs heap, not stack."""

import time

import pytest

import quendrile
from quendrile.exceptions import QuendrileEncodeError, QuendrileSchemaError

GENEROUS_SECONDS = 20  # every case takes well under a second; a blow-up takes hours


def outcome(text, schema):
    start = time.perf_counter()
    try:
        quendrile.loads(text, schema=schema)
        result = None
    except QuendrileSchemaError as error:
        result = (str(error).split(" at ")[0].removeprefix("schema validation failed: "), error.schema_path)
    assert time.perf_counter() - start < GENEROUS_SECONDS
    return result


def ref_fan_out(combinator, shared=False):
    """Ten levels of ten references each: 10**10 paths without a budget.
    Shared: the ten references of a level are one object, asked once."""
    def references(i):
        if shared:
            return [{"$ref": f"#/definitions/d{i + 1}"}] * 10
        return [{"$ref": f"#/definitions/d{i + 1}"} for _ in range(10)]

    definitions = {f"d{i}": {combinator: references(i)} for i in range(10)}
    definitions["d10"] = {}
    return {"definitions": definitions, "$ref": "#/definitions/d0"}


TOO_DEEP = ("schema $ref nesting too deep (cyclic reference?)", "$")


@pytest.mark.parametrize("schema, expected", [
    (ref_fan_out("allOf"), TOO_DEEP),
    (ref_fan_out("allOf", shared=True), None),
    (ref_fan_out("oneOf", shared=True), ("value matches 0 of the oneOf schemas (exactly one required)", "$")),
    (ref_fan_out("anyOf"), None),  # the first member passes at once
    # every member of oneOf is tried: the budget runs out in a scratch branch
    (ref_fan_out("oneOf"), TOO_DEEP),
    ({"definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"$ref": "#/definitions/a"}}, "$ref": "#/definitions/a"},
     TOO_DEEP),
    ({"allOf": [{"$ref": "#"}]}, TOO_DEEP),
])
def test_ref_explosions_stop_at_the_budget(schema, expected):
    assert outcome("x", schema) == expected


# 128 $ref hops in a row to {"type": "integer"}, one past the limit.
REF_CHAIN = {f"d{i}": {"$ref": f"#/$defs/d{i + 1}"} for i in range(128)} | {"d128": {"type": "integer"}}
CHAIN = {"$ref": "#/$defs/d0"}
# Two references per level, twenty levels: past the budget of resolutions
# long before the depth limit.
DOUBLING = {f"b{i}": {"allOf": [{"$ref": f"#/$defs/b{i + 1}"}, {"$ref": f"#/$defs/b{i + 1}"}]} for i in range(20)} | {
    "b20": {"type": "integer"}}


BAD_PATTERN = ("schema has an invalid regex pattern /(/", "$")


# A reached $ref limit, a $ref that names nothing and a pattern the regex
# engine refuses are faults of the schema: the document fails with them,
# never passes because a scratch branch read the failure as a mismatch.
@pytest.mark.parametrize("text, schema, expected", [
    ("5", {"not": CHAIN}, TOO_DEEP),
    ("5", {"oneOf": [CHAIN, {"type": "integer"}]}, TOO_DEEP),
    ("5", {"anyOf": [CHAIN, {"type": "integer"}]}, TOO_DEEP),
    ("5", {"anyOf": [{"type": "string"}, {"not": CHAIN}]}, TOO_DEEP),
    ("[5]", {"contains": CHAIN}, ("schema $ref nesting too deep (cyclic reference?)", "$[0]")),
    ("a: 1", {"propertyNames": {"not": {"allOf": [CHAIN]}}}, ("schema $ref nesting too deep (cyclic reference?)", "$.a")),
    ("5", {"not": {"$ref": "#/$defs/b0"}}, TOO_DEEP),
    ("5", {"not": {"anyOf": [CHAIN]}}, TOO_DEEP),
    # so is a $ref that names nothing
    ("5", {"not": {"$ref": "#/$defs/missing"}}, ("unresolvable schema $ref '#/$defs/missing'", "$")),
    ("5", {"oneOf": [{"$ref": "#/$defs/missing"}, {"type": "integer"}]},
     ("unresolvable schema $ref '#/$defs/missing'", "$")),
    # and a pattern that does not compile, met where it applies
    ('"x"', {"not": {"pattern": "("}}, BAD_PATTERN),
    ('"x"', {"not": {"pattern": "(x{1000}){1000}"}}, ("schema has an invalid regex pattern /(x{1000}){1000}/", "$")),
    ('"x"', {"oneOf": [{"not": {"pattern": "("}}, {"type": "integer"}]}, BAD_PATTERN),
    ('"x"', {"anyOf": [{"pattern": "("}, {"type": "string"}]}, BAD_PATTERN),
    ("a: 1", {"not": {"patternProperties": {"(": {}}}}, BAD_PATTERN),
    ("{}", {"anyOf": [{"patternProperties": {"(": {}}}, {"type": "object"}]}, BAD_PATTERN),
    ('["x", 1]', {"contains": {"pattern": "("}}, ("schema has an invalid regex pattern /(/", "$[0]")),
    ("a: 1", {"propertyNames": {"not": {"pattern": "("}}}, ("schema has an invalid regex pattern /(/", "$.a")),
    ("5", {"not": {"pattern": "("}}, ("value must not match the 'not' schema", "$")),  # a number reads no pattern
])
def test_a_fault_of_the_schema_fails_the_document_whatever_keyword_encloses_it(text, schema, expected):
    assert outcome(text, {"$defs": REF_CHAIN | DOUBLING} | schema) == expected


def test_violations_do_not_multiply():
    # every item fails a thousand members: only the first failure is kept
    schema = {"items": {"allOf": [{"type": "string"}] * 1000}}
    text = "[" + ", ".join(["1"] * 100_000) + "]"
    assert outcome(text, schema) == ("expected type string, found integer", "$[0]")


def test_deep_documents_and_schemas():
    depth = 900
    nested_schema = {}
    for _ in range(depth):
        nested_schema = {"items": nested_schema}
    text = "[" * depth + "x" + "]" * depth
    assert outcome(text, {"items": {"$ref": "#"}, "type": ["array", "integer"]}) == \
        ("expected type array | integer, found string", "$" + "[0]" * depth)
    assert outcome(text, nested_schema) is None


def test_alias_copies_far_deeper_than_the_nesting_limit():
    lines = ["a0: &a0 [x]"]
    for i in range(1, 200):
        lines.append(f"a{i}: &a{i} [" * 1 + "[" * 5 + f"*a{i - 1}" + "]" * 5 + "]")
    text = "\n".join(lines) + "\n"
    expected_path = "$.a199" + "[0]" * (6 * 199 + 1)
    assert outcome(text, {"additionalProperties": {"$ref": "#/definitions/tree"},
                          "definitions": {"tree": {"items": {"$ref": "#/definitions/tree"},
                                                   "type": "array"}}}) == \
        ("expected type array, found string", "$.a0[0]")
    assert outcome(text, {"properties": {"a199": {"$ref": "#/definitions/t"}},
                          "definitions": {"t": {"items": {"$ref": "#/definitions/t"}, "type": "array"}}}) == \
        ("expected type array, found string", expected_path)


def test_huge_enum_and_unique_items():
    allowed = list(range(200_000))
    text = "[" + ", ".join(str(i) for i in range(0, 400_000, 7)) + "]"
    assert outcome(text, {"items": {"enum": allowed}}) == \
        ("value is not one of the allowed enum values", f"$[{200_000 // 7 + 1}]")
    text = "[" + ", ".join(str(i) for i in range(100_000)) + ", 5.0]"
    assert outcome(text, {"uniqueItems": True}) == ("array items are not unique", "$")


def test_many_required_names_on_a_large_mapping():
    names = [f"k{i}" for i in range(100_000)]
    text = "{" + ", ".join(f"{name}: 1" for name in names) + "}"
    assert outcome(text, {"required": names}) is None
    assert outcome(text, {"required": names + ["missing"]}) == ("missing required property 'missing'", "$")


@pytest.mark.parametrize("pattern, subject, expected", [
    ("^(a+)+$", "a" * 50_000 + "b", ("string does not match pattern /^(a+)+$/", "$")),
    ("^(a|aa)*c$", "a" * 50_000, ("string does not match pattern /^(a|aa)*c$/", "$")),
    ("(x{1000}){1000}", "x", ("schema has an invalid regex pattern /(x{1000}){1000}/", "$")),
    ("(.*a){20}", "a" * 10_000, None),
])
def test_catastrophic_looking_patterns(pattern, subject, expected):
    assert outcome(subject, {"pattern": pattern}) == expected
    assert outcome(f"{subject}: 1", {"patternProperties": {pattern: False}} if expected is None
                   else {"propertyNames": {"pattern": pattern}}) == \
        (("value is not allowed (schema is false)", f"$.{subject}") if expected is None
         else (expected[0], f"$.{subject}"))


@pytest.mark.parametrize("last, expected", [
    ("1", None),
    ("x", ("expected type integer, found string", "$[150000]")),
])
def test_the_ref_budget_grows_with_the_document(last, expected):
    # one $ref per item: far more resolutions than the base budget of 100,000
    text = "[" + "1, " * 150_000 + last + "]"
    schema = {"items": {"$ref": "#/definitions/item"}, "definitions": {"item": {"type": "integer"}}}
    assert outcome(text, schema) == expected


def test_shared_schema_objects_are_converted_once():
    """A schema wrapping one object twice, 22 levels deep, names 2**22 paths
    to it: each object is converted once and each member list asks a repeated
    member once. A list subclass counts its conversions (its iteration)."""
    conversions = 0

    class Counted(list):
        def __iter__(self):
            nonlocal conversions
            conversions += 1
            return super().__iter__()

    schema = {"type": "integer", "required": Counted(["absent"])}
    for _ in range(22):
        schema = {"allOf": [schema, schema]}
    assert outcome("1", schema) is None
    assert outcome("x", schema) == ("expected type integer, found string", "$")
    assert conversions == 2  # once per loads


def test_shared_schema_objects_are_applied_once_per_node():
    """One object reached through every keyword at every level: 5**30 paths
    to the innermost schema, each node judged by each shared object once."""
    schema = {"type": "integer"}
    for _ in range(30):
        schema = {"allOf": [schema], "anyOf": [{"not": {"not": schema}}, schema], "oneOf": [schema, {"type": "string"}],
                  "properties": {"a": schema}, "items": schema}
    assert outcome("1", schema) is None
    assert outcome("x", schema) == ("expected type integer, found string", "$")
    assert outcome("[1, 2, x]", schema) == ("expected type integer, found string", "$[2]")


def test_schema_containing_itself_keeps_the_nesting_error():
    schema = {"type": "object"}
    schema["properties"] = {"a": schema}
    with pytest.raises(QuendrileEncodeError, match="too deeply nested to serialize"):
        quendrile.loads("a: 1", schema={"allOf": [schema, schema]})
