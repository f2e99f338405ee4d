"""Where the schema comes from: the schema argument, or schema="auto" with the
reference a yaml-language-server comment names, through schema_resolver."""

import pytest

import quendrile
from quendrile.exceptions import QuendrileSchemaError

REFERENCED = "# note\n\n#yaml-language-server:   $schema=  ./s.json  \nport: x\n"


def test_auto_passes_the_reference_to_the_resolver():
    calls = []

    def resolver(reference):
        calls.append(reference)
        return {"properties": {"port": {"type": "integer"}}}

    with pytest.raises(QuendrileSchemaError) as raised:
        quendrile.loads(REFERENCED, schema="auto", schema_resolver=resolver)
    assert calls == ["./s.json"]
    assert (raised.value.schema_path, raised.value.line, raised.value.column) == ("$.port", 4, 7)


@pytest.mark.parametrize("text", [
    "port: x\n",
    "---\n# yaml-language-server: $schema=./s.json\nport: x\n",
    "%YAML 1.2\n# yaml-language-server: $schema=./s.json\n---\nport: x\n",
])
def test_auto_without_a_reference_does_not_call_the_resolver(text):
    def resolver(reference):
        raise AssertionError("called")

    assert quendrile.loads(text, schema="auto", schema_resolver=resolver) == {"port": "x"}


def test_resolver_returning_none_means_no_validation():
    assert quendrile.loads(REFERENCED, schema="auto", schema_resolver=lambda reference: None) == {"port": "x"}


def test_a_schema_object_ignores_the_resolver():
    def resolver(reference):
        raise AssertionError("called")

    with pytest.raises(QuendrileSchemaError):
        quendrile.loads(REFERENCED, schema={"properties": {"port": {"type": "integer"}}}, schema_resolver=resolver)
