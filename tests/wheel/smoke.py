"""Uses every road of an installed quendrile once: run from outside the source
tree against a built wheel, and checked by mypy --strict against the stubs."""

import pathlib
import tempfile

import quendrile


def plain_and_writers() -> None:
    config = quendrile.loads("name: demo\nports: [80, 443]\n")
    assert config == {"name": "demo", "ports": [80, 443]}
    assert quendrile.loads_all("a\n---\nb\n") == ["a", "b"]
    assert quendrile.dumps(config) == b"name: demo\nports:\n  - 80\n  - 443\n"
    assert quendrile.to_json(config) == b'{"name":"demo","ports":[80,443]}'
    assert quendrile.yaml_version("%YAML 1.1\n---\na: 1\n") == "1.1"


def annotated() -> None:
    located = quendrile.loads("name: demo\nports: [80, 443]\n", option=quendrile.OPT_ANNOTATED)
    assert isinstance(located, quendrile.QuendrileAnnotatedDict)
    assert (located["ports"].__line__, located["ports"].__column__) == (2, 8)


def includes_and_round_trip(root: pathlib.Path) -> None:
    (root / "server.yaml").write_text("port: 8080  # default\n")
    main = root / "main.yaml"
    main.write_text("# service\nserver: !include server.yaml\n")
    options = quendrile.OPT_ROUND_TRIP | quendrile.OPT_INCLUDES
    doc = quendrile.loads(main.read_bytes(), option=options, include_dir=root)
    assert isinstance(doc, quendrile.QuendrileDocument)
    doc.set_origin(str(main))
    doc["server"]["port"] = 8081
    written: list[str] = doc.save()
    assert [pathlib.Path(path).name for path in written] == ["server.yaml"]
    assert (root / "server.yaml").read_text() == "port: 8081  # default\n"
    assert main.read_text() == "# service\nserver: !include server.yaml\n"
    plain = quendrile.loads(main.read_text(), option=quendrile.OPT_INCLUDES, include_dir=root)
    assert plain == {"server": {"port": 8081}}


def schema() -> None:
    port_schema = {"properties": {"port": {"type": "integer"}}}
    assert quendrile.loads("port: 80\n", schema=port_schema) == {"port": 80}
    try:
        quendrile.loads("port: x\n", schema=port_schema)
    except quendrile.QuendrileSchemaError as error:
        assert (error.line, error.column) == (1, 7)
    else:
        raise AssertionError("the schema accepted a string port")


def main() -> None:
    plain_and_writers()
    annotated()
    with tempfile.TemporaryDirectory() as directory:
        includes_and_round_trip(pathlib.Path(directory))
    schema()
    print("smoke test passed:", quendrile.__file__)


if __name__ == "__main__":
    main()
