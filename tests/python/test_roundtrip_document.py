"""QuendrileDocument: what the round-trip loaders put in it and the members
that read it (item access and node handles are not here)."""

import pathlib

import pytest

import quendrile
from quendrile import (OPT_NULL_AS_KEYWORD, OPT_NULL_AS_TILDE, OPT_PYYAML_COMPAT, OPT_ROUND_TRIP, OPT_TIMESTAMPS,
                       OPT_UPGRADE_1_1, OPT_YAML_1_1, OPT_DUPLICATE_KEYS_ERROR, QuendrileDocument)


def load(text, option=0):
    return quendrile.loads(text, option=OPT_ROUND_TRIP | option)


def test_class_has_no_constructor_and_is_registered():
    with pytest.raises(TypeError):
        QuendrileDocument()
    assert QuendrileDocument.__module__ == "quendrile"
    assert QuendrileDocument.__doc__.startswith(
        "A structure-preserving YAML document returned by `loads(..., OPT_ROUND_TRIP)`")
    assert QuendrileDocument.set_origin.__text_signature__ == "($self, path)"
    assert QuendrileDocument.save.__text_signature__ == "($self, path=None)"


@pytest.mark.parametrize("text, length, as_dict, keys", [
    ("", 0, [], TypeError("keys() is only available on a single mapping document")),
    ("a: 1\n---\nb: 2\n", 2, [{"a": 1}, {"b": 2}], TypeError("keys() is only available")),
    ("a: 1\nb: 2\na: 3\n", 2, {"a": 3, "b": 2}, ["a", "b"]),
    ("scalar\n", 1, "scalar", TypeError("node is not a mapping")),
    ("[1, 2, 3]\n", 3, [1, 2, 3], TypeError("node is not a mapping")),
    ("? [1, 2]\n: x\n1: y\n", 2, None, [[1, 2], 1]),
    ("&a x: 1\n*a : 2\n", 1, None, ["x"]),
])
def test_length_values_and_keys(text, length, as_dict, keys):
    document = load(text)
    assert len(document) == length
    assert repr(document) == f"QuendrileDocument(documents={len(quendrile.loads_all(text))})"
    if as_dict is not None:
        assert document.to_dict() == as_dict
    if isinstance(keys, Exception):
        with pytest.raises(type(keys), match=str(keys).replace("(", r"\(").replace(")", r"\)")):
            document.keys()
    else:
        assert document.keys() == keys


def test_contains_compares_key_texts_of_a_single_mapping():
    document = load("a: 1\n1: x\n'q': 2\n[k]: 3\n")
    assert "a" in document and "1" in document and "q" in document
    assert 1 not in document and "k" not in document and "b" not in document
    assert "a" not in load("a: 1\n---\na: 2\n")
    assert "a" not in load("[a]\n")


def test_range_and_explicit_start():
    assert load("").range() is None
    assert load("").explicit_start is False
    document = load("# c\n---\nport: 8080\nname: x\n")
    assert document.explicit_start is True
    assert document.range() == (3, 1, 4, 8)
    assert load("a: 1\n").explicit_start is False


def test_origin_and_set_origin(tmp_path):
    document = load("a: 1\n")
    assert document.origin is None
    document.set_origin(pathlib.Path("a.yaml"))
    assert document.origin == "a.yaml"
    document.set_origin(path=b"b.yaml")
    assert document.origin == "b.yaml"
    with pytest.raises(TypeError) as error:
        document.set_origin(3)
    assert "path" in "".join(getattr(error.value, "__notes__", [])) + str(error.value)
    assert document.origin == "b.yaml"
    with pytest.raises(TypeError):
        document.set_origin()
    document.set_origin(b"\xff.yaml")
    assert document.origin == "\ufffd.yaml"


def test_settings_follow_the_load_options():
    assert load("d: 2024-01-02\n", OPT_TIMESTAMPS).to_dict()["d"].isoformat() == "2024-01-02"
    assert load("d: 2024-01-02\n").to_dict() == {"d": "2024-01-02"}
    assert load("a: yes\n", OPT_YAML_1_1).to_dict() == {"a": True}
    assert load("%YAML 1.1\n---\na: yes\n").to_dict() == {"a": True}
    assert load("a: yes\n").to_dict() == {"a": "yes"}
    # upgraded documents read under 1.2 rules
    assert load("a: yes\nb: 'on'\n", OPT_UPGRADE_1_1).to_dict() == {"a": True, "b": "on"}
    with pytest.raises(ValueError, match="mutually exclusive"):
        load("not: [valid", OPT_NULL_AS_KEYWORD | OPT_NULL_AS_TILDE)
    with pytest.raises(quendrile.QuendrileDuplicateKeyError):
        load("a: 1\na: 2\n", OPT_DUPLICATE_KEYS_ERROR)
    with pytest.raises(quendrile.QuendrileParseError):
        load("a: [1\n")


def test_loads_all_gives_each_document_its_slice_and_mode():
    text = "%YAML 1.1\n---\nx: yes\n...\n%YAML 1.2\n---\ny: yes\n"
    first, second = quendrile.loads_all(text, option=OPT_ROUND_TRIP)
    assert first.to_yaml() == b"%YAML 1.1\n---\nx: yes\n...\n"
    assert second.to_yaml() == b"%YAML 1.2\n---\ny: yes\n"
    assert first.to_dict() == {"x": True} and second.to_dict() == {"y": "yes"}
    later = quendrile.loads_all("%YAML 1.2\n---\na: yes\n---\nb: yes\n", option=OPT_ROUND_TRIP | OPT_YAML_1_1)
    assert [d.to_dict() for d in later] == [{"a": "yes"}, {"b": True}]
    strict = quendrile.loads_all("%YAML 1.2\n---\na: yes\n", option=OPT_ROUND_TRIP | OPT_PYYAML_COMPAT)
    assert strict[0].to_dict() == {"a": True}
    empties = quendrile.loads_all("---\n---\na: 1\n", option=OPT_ROUND_TRIP)
    assert [d.to_dict() for d in empties] == [None, {"a": 1}]
    assert quendrile.loads_all("", option=OPT_ROUND_TRIP | OPT_NULL_AS_KEYWORD | OPT_NULL_AS_TILDE) == []
    with pytest.raises(ValueError, match="mutually exclusive"):
        quendrile.loads_all("a: 1\n", option=OPT_ROUND_TRIP | OPT_NULL_AS_KEYWORD | OPT_NULL_AS_TILDE)


def test_dumps_and_to_json_of_documents():
    text = b"# keep\nb: 1   # me\na: [x, y]\n"
    document = load(text)
    both_nulls = OPT_NULL_AS_KEYWORD | OPT_NULL_AS_TILDE
    assert quendrile.dumps(document, option=both_nulls | quendrile.OPT_SORT_KEYS) == text
    assert quendrile.to_json(document) == b'{"b":1,"a":["x","y"]}'
    assert quendrile.to_json(load("")) == b"null"
    assert quendrile.to_json(load("a: 1\n---\n2\n"), option=both_nulls) == b'[{"a":1},2]'


def test_text_is_rewritten_where_the_upgrade_modified_it():
    # Only the rewritten scalar changes; markers stay where they stood.
    document = load("a: 1  # one\n---\nb: yes\n...\n---\nc: 3\n", OPT_UPGRADE_1_1)
    assert document.to_yaml() == b"%YAML 1.2\n---\na: 1  # one\n---\nb: true\n...\n---\nc: 3\n"
    assert quendrile.loads_all(document.to_yaml()) == [{"a": 1}, {"b": True}, {"c": 3}]


@pytest.mark.parametrize("text, pairs", [
    ("a: 1\nb: [x, y]\n", [(("a",), 1), (("b", 0), "x"), (("b", 1), "y")]),
    ("", []),
    ("5\n", [((), 5)]),
    # empty node: a leaf; empty collections: nothing; complex and empty keys: skipped with their values
    ("a:\nb: {}\nc: []\n[k]: {z: 1}\n? \n: q\na: 2\n", [(("a",), None), (("a",), 2)]),
    # aliases are leaves holding their resolved value; merge keys are ordinary keys
    ("base: &b {x: 1}\n<<: *b\n", [(("base", "x"), 1), (("<<",), {"x": 1})]),
    ("1: a\n'1': b\ntrue: c\n", [((1,), "a"), (("1",), "b"), ((True,), "c")]),
    ("a: 1\n---\nb: 2\n", [(("a",), 1)]),
])
def test_walk(text, pairs):
    assert load(text).walk() == pairs


def test_walk_of_a_deep_document():
    depth = 999
    document = load("[" * depth + "1" + "]" * depth)
    assert document.walk() == [((0,) * depth, 1)]


def test_to_tree_snapshots():
    assert load("").to_tree() is None
    with pytest.raises(ValueError, match=r"to_tree\(\) requires one document; use loads_all\(option=OPT_ROUND_TRIP\)"):
        load("a\n---\nb\n").to_tree()
    with pytest.raises(TypeError):
        quendrile.QuendrileTreeNode()
    root = load("# one\na: 1  # inline\n# two\nc: {<<: &x {k: v}}\nb: [42, '42', *x]\n").to_tree()
    assert (root.kind, root.style, root.comment_before, root.comment_after) == ("mapping", "block", "one", None)
    (a, one), (c, flow), (b, seq) = root.value
    assert (a.value, a.comment_before, one.value, one.comment_before, one.comment) == ("a", None, 1, "one", "inline")
    assert (c.comment_before, flow.comment_before, seq.kind, seq.style) == ("two", "two", "sequence", "flow")
    assert [(n.kind, n.style, n.value) for n in seq.value] == [
        ("scalar", "plain", 42), ("scalar", "single", "42"), ("alias", "alias", "x")]
    ((merge, target),) = flow.value
    assert merge.is_merge_key and target.anchor == "x" and target.value[0][1].value == "v"
    empty = load("!!null\n").to_tree()
    assert (empty.kind, empty.style, empty.value, empty.tag) == ("scalar", "null", None, "!!null")


def test_borrow_conflicts_are_runtime_errors(tmp_path):
    document = load("a: 1\n")

    class ReadsWhileOriginIsSet:
        def __fspath__(self):
            document.to_yaml()
            return "x.yaml"

    class SetsOriginWhileSaving:
        def __fspath__(self):
            document.set_origin("y.yaml")
            return str(tmp_path / "z.yaml")

    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        document.set_origin(ReadsWhileOriginIsSet())
    with pytest.raises(RuntimeError, match="Already borrowed"):
        document.save(SetsOriginWhileSaving())

    class DumpsWhileOriginIsSet:
        def __init__(self, dump):
            self.dump = dump

        def __fspath__(self):
            self.dump(document)
            return "x.yaml"

    # dumps and to_json report the conflict like every other reader
    for dump in (quendrile.dumps, quendrile.to_json):
        with pytest.raises(RuntimeError, match="^Already mutably borrowed"):
            document.set_origin(DumpsWhileOriginIsSet(dump))
    assert document.origin is None
    assert list(tmp_path.iterdir()) == []
    # both borrows were given back
    document.set_origin("done.yaml")
    assert document.to_yaml() == b"a: 1\n"
