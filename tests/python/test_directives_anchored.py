"""An anchor on a directive names what the directive produced: aliases mean
the expanded value on every road, and round-trip text keeps the anchor with
the directive so that it loads again."""

import pytest

import quendrile
from directive_tree import Tree
from quendrile import OPT_ANNOTATED, OPT_ENV_VAR, OPT_INCLUDES, OPT_ROUND_TRIP, OPT_SECRETS, loads

DIRECTIVES = OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR

# The directive as written and the value it stands for.
CASES = [
    ("!secret pw", "hunter2"),
    ("!include part.yaml", {"k": [1, 2]}),
    ("!env_var QUENDRILE_ANCHORED fallback", "fallback"),
    ("!include_dir_named named", {"one": {"q": 1}}),
    ("!include_dir_list listed", [[1, 2]]),
    ("!include_dir_merge_list listed", [1, 2]),
]

ROADS = {
    "plain": lambda text, tree: loads(text, option=DIRECTIVES, include_dir=tree.path()),
    "annotated": lambda text, tree: loads(text, option=DIRECTIVES | OPT_ANNOTATED, include_dir=tree.path()),
    "round trip": lambda text, tree: load_document(text, tree).to_dict(),
}


@pytest.fixture
def tree(tmp_path, monkeypatch):
    monkeypatch.delenv("QUENDRILE_ANCHORED", raising=False)
    tree = Tree(tmp_path / "conf")
    tree.file("secrets.yaml", "pw: hunter2\n")
    # The included root's own anchor belongs to its file, not to the includer.
    tree.file("part.yaml", "&r {k: [1, 2]}\n")
    tree.file("named/one.yaml", "q: 1\n")
    tree.file("listed/a.yaml", "[1, 2]\n")
    return tree


def load_document(text, tree):
    return loads(text, option=DIRECTIVES | OPT_ROUND_TRIP, include_dir=tree.path())


@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize("directive, value", CASES)
def test_an_alias_means_the_anchored_directive_value(tree, road, directive, value):
    text = f"a: &s {directive}\nb: [*s]\n"
    assert ROADS[road](text, tree) == {"a": value, "b": [value]}


@pytest.mark.parametrize("directive, value", CASES)
def test_written_text_keeps_the_directive_anchor_and_loads_again(tree, directive, value):
    document = load_document(f"a: &s {directive}\nb: *s\nc: 1\n", tree)
    document.node["c"].value = 2
    written = document.to_yaml().decode()
    assert written == f"a: &s {directive}\nb: *s\nc: 2\n"

    # An anchor set later is written with the directive, and saving stores
    # it in the root file alone: the directive's content did not change.
    document = load_document(f"a: {directive}\nb: 1\n", tree)
    document.node["a"].anchor = "x"
    document.node["b"].make_alias("x")
    root = tree.path("root.yaml")
    assert document.save(root) == [root]
    with open(root, encoding="utf-8") as saved:
        assert saved.read() == f"a: &x {directive}\nb: *x\n"

    for text in (written, f"a: &x {directive}\nb: *x\n"):
        assert "hunter2" not in text
        reloaded = ROADS["plain"](text, tree)
        assert reloaded["a"] == reloaded["b"] == value


def test_an_included_root_keeps_its_own_anchor_in_its_file(tree):
    document = load_document("a: &s !include part.yaml\nb: *s\n", tree)
    assert document.node["a"].anchor == "s"
    document.node["a"]["k"][0].value = 5
    assert document.to_yaml() == b"a: &s !include part.yaml\nb: *s\n"
    assert quendrile.dump_includes_map(document) == {tree.path("part.yaml"): b"&r {k: [5, 2]}\n"}
    assert document.to_dict()["b"] == {"k": [5, 2]}
