"""Where the schema comes from: the schema argument, or schema="auto" with the
reference a yaml-language-server comment names, through schema_resolver."""

import pytest

import quendrile
from quendrile.exceptions import QuendrileSchemaError

REFERENCED = "# note\n\n#yaml-language-server:   $schema=  ./s.json  \nport: x\n"


ROADS = pytest.mark.parametrize(
    "road", [None, quendrile.OPT_ANNOTATED, quendrile.OPT_ROUND_TRIP, quendrile.OPT_INCLUDES],
    ids=["plain", "annotated", "round-trip", "includes"])


@ROADS
def test_auto_passes_the_reference_to_the_resolver(road):
    calls = []

    def resolver(reference):
        calls.append(reference)
        return {"properties": {"port": {"type": "integer"}}}

    with pytest.raises(QuendrileSchemaError) as raised:
        quendrile.loads(REFERENCED, schema="auto", schema_resolver=resolver, option=road)
    assert calls == ["./s.json"]
    assert (raised.value.schema_path, raised.value.line, raised.value.column) == ("$.port", 4, 7)


@ROADS
def test_auto_with_a_passing_document(road):
    text = REFERENCED.replace("port: x", "port: 80")
    result = quendrile.loads(text, schema="auto", schema_resolver=lambda reference: {"required": ["port"]},
                             option=road)
    assert result is not None


@pytest.mark.parametrize("road", [0, quendrile.OPT_ROUND_TRIP, quendrile.OPT_ANNOTATED],
                         ids=["includes", "round-trip", "annotated"])
def test_included_file_reports_its_own_position(tmp_path, road):
    (tmp_path / "server.yaml").write_text("# the server\nhost: edge\nport: x\n")
    schema = {"properties": {"server": {"properties": {"port": {"type": "integer"}}}}}
    with pytest.raises(QuendrileSchemaError) as raised:
        quendrile.loads("name: a\nserver: !include server.yaml\n", schema=schema,
                        option=quendrile.OPT_INCLUDES | road, include_dir=str(tmp_path))
    assert (raised.value.schema_path, raised.value.line, raised.value.column) == ("$.server.port", 3, 7)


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
