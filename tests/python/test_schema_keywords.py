"""The validator's keywords and messages, with the path and position of the
node each violation is reported at."""

import re

import pytest

import quendrile
from quendrile.exceptions import QuendrileSchemaError


def first_violation(text, schema, option=None):
    """(message, path, line, column) of the violation raised, or None."""
    try:
        quendrile.loads(text, schema=schema, option=option)
    except QuendrileSchemaError as error:
        match = re.fullmatch(r"schema validation failed: (.*) at (\S+) \(line (\d+), column (\d+)\)", str(error))
        assert match, str(error)
        message, path, line, column = match.group(1), match.group(2), int(match.group(3)), int(match.group(4))
        assert (error.schema_path, error.line, error.column) == (path, line, column)
        return message, path, line, column
    return None


CORE_CASES = [
    # $ref: the target replaces the mapping's other keywords
    ("8080", {"$ref": "#/definitions/port", "type": "string", "definitions": {"port": {"type": "integer"}}},
     None),
    ("x", {"$ref": "#/definitions/port", "type": "string", "definitions": {"port": {"type": "integer"}}},
     ("expected type integer, found string", "$", 1, 1)),
    ("5", {"$ref": "#"}, ("schema $ref nesting too deep (cyclic reference?)", "$", 1, 1)),
    ("5", {"anyOf": [{"type": "integer"}], "allOf": [{"$ref": "#/anyOf/0"}]}, None),
    ("5", {"anyOf": [{"type": "integer"}], "allOf": [{"$ref": "#/anyOf/+00"}]}, None),
    ("x", {"anyOf": [{}], "allOf": [{"$ref": "#/anyOf/-1"}]}, ("unresolvable schema $ref '#/anyOf/-1'", "$", 1, 1)),
    ("x", {"$ref": "other.json#/a"}, ("unresolvable schema $ref 'other.json#/a'", "$", 1, 1)),
    ("x", {"definitions": {"a/b": {"~c": {"type": "integer"}}}, "$ref": "#/definitions/a~1b/~0c"},
     ("expected type integer, found string", "$", 1, 1)),
    ("x", {"$ref": 5, "type": "integer"}, ("expected type integer, found string", "$", 1, 1)),
    # type
    ("x", {"type": ["string", 5, "null"]}, None),
    ("~", {"type": ["string", 5, "null"]}, None),
    ("1", {"type": ["string", 5, "null"]}, ("expected type string | null, found integer", "$", 1, 1)),
    ("1", {"type": [5]}, ("expected type , found integer", "$", 1, 1)),
    ("3", {"type": "integer"}, None),
    ("3.0", {"type": "integer"}, None),
    ("1234567890123456789012345678901234567890", {"type": "integer"}, None),
    ("3.5", {"type": "integer"}, ("expected type integer, found number", "$", 1, 1)),
    ("1.0", {"type": "boolean"}, ("expected type boolean, found number", "$", 1, 1)),
    ("x", {"type": "date"}, None),
    ('"5"', {"type": "integer"}, ("expected type integer, found string", "$", 1, 1)),
    ('"5"', {"minimum": 10}, None),
    ("!!str 5", {"type": "integer"}, ("expected type integer, found string", "$", 1, 7)),
    ("!!int '5'", {"type": "integer"}, None),
    ("[1]", {"type": "object"}, ("expected type object, found array", "$", 1, 1)),
    # enum and const
    ("1.0", {"enum": [1, "a"]}, None),
    ("a", {"enum": [1, "a"]}, None),
    ("true", {"enum": [1, "a"]}, ("value is not one of the allowed enum values", "$", 1, 1)),
    ("x", {"enum": []}, ("value is not one of the allowed enum values", "$", 1, 1)),
    ("{b: 2, a: 1}", {"const": {"a": 1, "b": 2}}, None),
    ("{a: 1, b: 3}", {"const": {"a": 1, "b": 2}}, ("value does not equal the required const", "$", 1, 1)),
    (".nan", {"const": float("nan")}, ("value does not equal the required const", "$", 1, 1)),
    ("[1, 2.0]", {"const": [1.0, 2]}, None),
    ("1", {"const": True}, ("value does not equal the required const", "$", 1, 1)),
    # numbers; messages show integral values without a fraction
    ("5", {"minimum": 10}, ("value 5 is less than minimum 10", "$", 1, 1)),
    ("5.5", {"minimum": 10}, ("value 5.5 is less than minimum 10", "$", 1, 1)),
    ("11", {"maximum": 10.5}, ("value 11 is greater than maximum 10.5", "$", 1, 1)),
    ("10", {"exclusiveMinimum": 10}, ("value 10 is not greater than 10", "$", 1, 1)),
    ("10", {"exclusiveMaximum": 10}, ("value 10 is not less than 10", "$", 1, 1)),
    ("1", {"exclusiveMinimum": True, "exclusiveMaximum": False}, None),
    (".nan", {"minimum": 1, "maximum": 0}, None),
    ("0.001", {"maximum": 0.0001}, ("value 0.001 is greater than maximum 0.0001", "$", 1, 1)),
    ("-.inf", {"minimum": 0}, ("value -inf is less than minimum 0", "$", 1, 1)),
    ("0.3", {"multipleOf": 0.1}, None),
    ("10", {"multipleOf": 3}, ("value 10 is not a multiple of 3", "$", 1, 1)),
    ("7" * 30, {"multipleOf": 7}, None),
    ("7" * 29 + "8", {"multipleOf": 7}, ("value 777777777777777777777777777778 is not a multiple of 7", "$", 1, 1)),
    ("7" * 45, {"multipleOf": 7}, None),
    ("7" * 44 + "8", {"multipleOf": 7}, ("value " + "7" * 44 + "8 is not a multiple of 7", "$", 1, 1)),
    # the tolerance follows the quotient, not the divisor
    ("1.5", {"multipleOf": 10**20}, ("value 1.5 is not a multiple of 100000000000000000000", "$", 1, 1)),
    ("1e-9", {"multipleOf": 1000000}, ("value 0.000000001 is not a multiple of 1000000", "$", 1, 1)),
    ("1e-9", {"multipleOf": 1e6}, ("value 0.000000001 is not a multiple of 1000000", "$", 1, 1)),
    ("3.0000000000000004", {"multipleOf": 3}, ("value 3.0000000000000004 is not a multiple of 3", "$", 1, 1)),
    ("1e20", {"multipleOf": 0.1}, None),
    ("2", {"multipleOf": 1e-300}, None),
    ("3", {"multipleOf": 1e-320}, ("value 3 is not a multiple of 0." + "0" * 319 + "1", "$", 1, 1)),
    ("{:d}".format(2**70 * 3), {"multipleOf": 2**70}, None),
    ("{:d}".format(2**70 * 3 + 1), {"multipleOf": 2**70},
     ("value {:d} is not a multiple of {:d}".format(2**70 * 3 + 1, 2**70), "$", 1, 1)),
    # bounds of any size compare exactly
    ("{:d}".format(2**63 + 1), {"minimum": 2**63 + 2},
     ("value 9223372036854775809 is less than minimum 9223372036854775810", "$", 1, 1)),
    ("{:d}".format(2**63 + 1), {"maximum": float(2**63)},
     ("value 9223372036854775809 is greater than maximum 9223372036854776000", "$", 1, 1)),
    ("{:d}".format(2**63), {"maximum": float(2**63), "minimum": float(2**63)}, None),
    ("{:d}".format(2**53 + 1), {"exclusiveMaximum": float(2**53 + 2)}, None),
    ("{:d}".format(2**53 + 1), {"exclusiveMinimum": float(2**53)}, None),
    ("0.5", {"exclusiveMinimum": 0, "exclusiveMaximum": 1}, None),
    ("ab", {"minLength": 2**63}, ("string is shorter than minLength 9223372036854775808", "$", 1, 1)),
    ("ab", {"maxLength": 2**63, "minLength": -2**70}, None),
    ("ab", {"maxLength": -2**70}, ("string is longer than maxLength -1180591620717411303424", "$", 1, 1)),
    ("[1]", {"minItems": 10**30}, ("array has fewer than minItems 1000000000000000000000000000000", "$", 1, 1)),
    ("{a: 1}", {"maxProperties": -10**30},
     ("object has more than maxProperties -1000000000000000000000000000000", "$", 1, 1)),
    ("{a: 1}", {"minProperties": -10**30, "maxProperties": 10**30}, None),
    ("10", {"multipleOf": 0}, None),
    ("10", {"multipleOf": -2}, None),
    (".inf", {"multipleOf": 2}, ("value inf is not a multiple of 2", "$", 1, 1)),
    # strings: lengths in code points
    ("é€", {"minLength": 2, "maxLength": 2}, None),
    ("a", {"minLength": 2}, ("string is shorter than minLength 2", "$", 1, 1)),
    ("a", {"minLength": 2.5}, None),
    ("a", {"minLength": "2"}, None),
    ("a", {"minLength": 2.0}, ("string is shorter than minLength 2", "$", 1, 1)),
    ('""', {"maxLength": -1}, ("string is longer than maxLength -1", "$", 1, 1)),
    ("abc", {"pattern": "b"}, None),
    ("abc", {"pattern": "^b"}, ("string does not match pattern /^b/", "$", 1, 1)),
    ("abc", {"pattern": "["}, ("schema has an invalid regex pattern /[/", "$", 1, 1)),
    ("5", {"pattern": "["}, None),
    # arrays
    ("[a, 1, 2]", {"items": [{"type": "string"}], "additionalItems": False},
     ("array has more items than the 1 allowed", "$[1]", 1, 5)),
    ("[a, 1, x]", {"items": [{"type": "string"}], "additionalItems": {"type": "integer"}},
     ("expected type integer, found string", "$[2]", 1, 8)),
    ("[a, 1]", {"items": [{"type": "string"}]}, None),
    ("[a, 1]", {"additionalItems": False}, None),
    ("- 1\n- x\n", {"items": {"type": "integer"}}, ("expected type integer, found string", "$[1]", 2, 3)),
    ("[1]", {"items": False}, ("value is not allowed (schema is false)", "$[0]", 1, 2)),
    ("[]", {"minItems": 1}, ("array has fewer than minItems 1", "$", 1, 1)),
    ("[1, 2]", {"maxItems": 1}, ("array has more than maxItems 1", "$", 1, 1)),
    ("[1, 1.0]", {"uniqueItems": True}, ("array items are not unique", "$", 1, 1)),
    ("[1, '1']", {"uniqueItems": True}, None),
    ("[{a: 1, b: 2}, {b: 2, a: 1}]", {"uniqueItems": True}, ("array items are not unique", "$", 1, 1)),
    ("[.nan, .nan]", {"uniqueItems": True}, None),
    ("[]", {"contains": True}, ("no array item matches the 'contains' schema", "$", 1, 1)),
    ("[a, 1]", {"contains": {"type": "integer"}}, None),
    # combinators
    ("x", {"anyOf": []}, ("value does not match any of the anyOf schemas", "$", 1, 1)),
    ("x", {"anyOf": [{"type": "integer"}, {"type": "string"}]}, None),
    ("x", {"oneOf": [{"type": "string"}, {"minLength": 1}]},
     ("value matches 2 of the oneOf schemas (exactly one required)", "$", 1, 1)),
    ("x", {"oneOf": [{"type": "integer"}]}, ("value matches 0 of the oneOf schemas (exactly one required)", "$", 1, 1)),
    ("x", {"not": {"type": "string"}}, ("value must not match the 'not' schema", "$", 1, 1)),
    ("x", {"allOf": [{"type": "string"}, {"minLength": 2}]}, ("string is shorter than minLength 2", "$", 1, 1)),
    # keyword order: the first keyword that fails is reported
    ("x", {"minLength": 5, "type": "integer"}, ("expected type integer, found string", "$", 1, 1)),
]


OBJECT_CASES = [
    ("b: 1", {"required": ["a", "b"]}, ("missing required property 'a'", "$", 1, 1)),
    ('"a": 1', {"required": ["a", 5]}, None),
    ("1: x", {"required": ["1"]}, None),
    ("5", {"required": ["a"]}, None),
    ("host: x\nport: 80\n", {"properties": {"port": {"type": "integer"}}, "additionalProperties": False},
     ("additional property 'host' is not allowed", "$.host", 1, 7)),
    ("port: x\n", {"properties": {"port": {"type": "integer"}, "port ": {}}},
     ("expected type integer, found string", "$.port", 1, 7)),
    ("ab: x", {"patternProperties": {"^a": {"type": "string"}, "b$": {"maxLength": 0}}, "additionalProperties": False},
     ("string is longer than maxLength 0", "$.ab", 1, 5)),
    ("{}", {"patternProperties": {"[": {}}}, ("schema has an invalid regex pattern /[/", "$", 1, 1)),
    ("x: 1", {"additionalProperties": {"type": "string"}}, ("expected type string, found integer", "$.x", 1, 4)),
    ("{}", {"minProperties": 1}, ("object has fewer than minProperties 1", "$", 1, 1)),
    ("? [1, 2]\n: x\n", {"minProperties": 1, "additionalProperties": False}, None),
    ("a: 1\nb: 2\n", {"maxProperties": 1}, ("object has more than maxProperties 1", "$", 1, 1)),
    # a repeated key counts once, with the value the returned dict keeps
    ("a: 1\na: 2\n", {"maxProperties": 1}, None),
    ("a: 1\na: 2\n", {"minProperties": 2}, ("object has fewer than minProperties 2", "$", 1, 1)),
    ("{1: a, 1.0: b, true: c}", {"maxProperties": 1}, None),
    ("port: oops\nport: 8080\n", {"properties": {"port": {"type": "integer"}}}, None),
    ("port: 8080\nport: oops\n", {"properties": {"port": {"type": "integer"}}},
     ("expected type integer, found string", "$.port", 2, 7)),
    ("a: 1\n<<: {a: x}\na: y\n", {"properties": {"a": {"type": "integer"}}},
     ("expected type integer, found string", "$.a", 3, 4)),
    ("a: 1\n<<: {a: x}\na: 3\n", {"properties": {"a": {"type": "integer"}}, "maxProperties": 1}, None),
    ("[{a: 1, a: 2}, {a: 2}]", {"uniqueItems": True}, ("array items are not unique", "$", 1, 1)),
    ("- {a: 1, a: 2}\n", {"items": {"const": {"a": 2}}}, None),
    ("x: &m {k: 1, k: 2}\ny: *m\n", {"properties": {"y": {"const": {"k": 2}}}}, None),
    # a tagged empty node loads as the empty text, "!!null" as null
    ("[!x , !!str , !!null ]", {"const": ["", "", None]}, None),
    ("a: !x\n", {"properties": {"a": {"type": "string", "maxLength": 0}}}, None),
    ("{a: !x }", {"properties": {"a": {"type": "null"}}}, ("expected type null, found string", "$.a", 1, 8)),
    ("x: 1\nabcd: 1\n", {"propertyNames": {"maxLength": 3}}, ("string is longer than maxLength 3", "$.abcd", 2, 1)),
    ("12: x", {"propertyNames": {"type": "string"}}, None),
    ("a: 1", {"dependencies": {"a": ["b"]}}, ("property 'a' requires 'b' to also be present", "$", 1, 1)),
    ("b: 1", {"dependencies": {"a": ["b"]}}, None),
    ("a: 1", {"dependencies": {"a": {"required": ["c"]}}}, ("missing required property 'c'", "$", 1, 1)),
    ("a: 1", {"dependencies": {"a": False}}, ("value is not allowed (schema is false)", "$", 1, 1)),
    ("top:\n  - a: 1\n    b: x\n", {"properties": {"top": {"items": {"properties": {"b": {"type": "integer"}}}}}},
     ("expected type integer, found string", "$.top[0].b", 3, 8)),
    ('a.b: {"c[0]": x}', {"properties": {"a.b": {"properties": {"c[0]": {"type": "integer"}}}}},
     ("expected type integer, found string", "$.a.b.c[0]", 1, 15)),
]


# The plain road validates the Value tree loads returns and composes the text
# only for a failure; the other roads validate the syntax trees they built.
ROADS = pytest.mark.parametrize(
    "road", [None, quendrile.OPT_ANNOTATED, quendrile.OPT_ROUND_TRIP, quendrile.OPT_INCLUDES],
    ids=["plain", "annotated", "round-trip", "includes"])


@ROADS
@pytest.mark.parametrize("text, schema, expected", CORE_CASES + OBJECT_CASES)
def test_keyword(text, schema, expected, road):
    assert first_violation(text, schema, road) == expected


@pytest.mark.parametrize("schema, text, expected", [
    ({"type": "object"}, "a: 1", None),
    ({"type": "array"}, "a: 1", ("expected type array, found object", "$", 1, 1)),
    (True, "a: 1", None),
    ({}, "a: 1", None),
    ("anything", "a: 1", None),
    (False, "a: 1", ("value is not allowed (schema is false)", "$", 1, 1)),
    (False, "", None),
    (False, "# only a comment\n", None),
    ({"required": ["a"]}, "a: 1\n---\nb: 2\n", None),
    ({"properties": {"server": {"properties": {"port": {"type": "integer"}}}}},
     "name: edge\nserver:\n  port: x\n", ("expected type integer, found string", "$.server.port", 3, 9)),
    # the document validated is the one loads returns: here the empty first one
    ({"type": "object"}, "---\n---\na: 1\n", ("expected type object, found null", "$", 1, 1)),
    ({"type": "null"}, "---\n---\na: 1\n", None),
])
def test_driver(schema, text, expected):
    assert first_violation(text, schema) == expected


@ROADS
@pytest.mark.parametrize("text", ["", "# only a comment\n"])
def test_an_empty_stream_is_not_validated(text, road):
    assert first_violation(text, False, road) is None


def test_schema_none_means_no_validation():
    assert quendrile.loads("a: 1", schema=None) == {"a": 1}


def test_unconvertible_schema_raises_its_conversion_error():
    with pytest.raises(quendrile.exceptions.QuendrileUnserializableError):
        quendrile.loads("a: 1", schema={"type": object()})


def test_schema_object_is_not_changed():
    schema = {"properties": {"a": {"enum": [1, 2]}}}
    quendrile.loads("a: 1", schema=schema)
    assert schema == {"properties": {"a": {"enum": [1, 2]}}}


@ROADS
@pytest.mark.parametrize("text, option, expected", [
    # the reading mode of the load: strict YAML 1.1 reads 1e3 and y as strings
    ("v: 1e3", quendrile.OPT_PYYAML_COMPAT, None),
    ("v: y", quendrile.OPT_PYYAML_COMPAT, None),
    ("v: 1e3", quendrile.OPT_YAML_1_1, ("expected type string, found number", "$.v", 1, 4)),
    ("v: yes", quendrile.OPT_YAML_1_1, ("expected type string, found boolean", "$.v", 1, 4)),
    ("v: yes", None, None),
    ("%YAML 1.2\n---\nv: yes", quendrile.OPT_PYYAML_COMPAT, ("expected type string, found boolean", "$.v", 3, 4)),
    ("%YAML 1.1\n---\nv: yes", None, ("expected type string, found boolean", "$.v", 3, 4)),
])
def test_reading_mode_of_the_load(text, option, expected, road):
    option = (option or 0) | (road or 0)
    assert first_violation(text, {"properties": {"v": {"type": "string"}}}, option) == expected


BIG = 2 ** 64


@ROADS
@pytest.mark.parametrize("text, option, schema, expected", [
    ("18446744073709551616", None, {"const": BIG}, None),
    ("+18446744073709551616", None, {"const": BIG}, None),
    ("18_446_744_073_709_551_616", quendrile.OPT_YAML_1_1, {"enum": [BIG]}, None),
    ("0x10000000000000000", quendrile.OPT_YAML_1_1, {"const": BIG}, None),
    ("18446744073709551616.0", None, {"enum": [BIG]}, None),
    ("[18446744073709551616, +18446744073709551616]", None, {"uniqueItems": True},
     ("array items are not unique", "$", 1, 1)),
    ("[18446744073709551616, 18446744073709551617]", None, {"uniqueItems": True}, None),
    ("18446744073709551617", None, {"const": BIG}, ("value does not equal the required const", "$", 1, 1)),
    # exact, as Python compares: 2**53 + 1 is not the float 2**53
    ("9007199254740993", None, {"const": 9007199254740992.0}, ("value does not equal the required const", "$", 1, 1)),
])
def test_equal_numbers(text, option, schema, expected, road):
    option = (option or 0) | (road or 0)
    assert first_violation(text, schema, option) == expected
    # a round-trip load gives a document, not the number
    if expected is None and "uniqueItems" not in schema and road != quendrile.OPT_ROUND_TRIP:
        constant = schema["const"] if "const" in schema else schema["enum"][0]
        assert quendrile.loads(text, option=option) == constant
