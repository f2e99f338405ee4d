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


# An included file's anchors are its own: an alias means the last anchor of
# its name before it in its own file, never one an included file defined.
SCOPE_FILES = {
    "t.yaml": "k: &t 5\nm: *t\n",
    "outer.yaml": "p: &t 2\nq: !include t.yaml\nr: *t\n",
    "parts/a.yaml": "- &t 7\n- *t\n",
}
T = {"k": 5, "m": 5}
SCOPE_CASES = [
    ("x: &t 1\na: !include t.yaml\nb: *t\n", {"x": 1, "a": T, "b": 1}),
    ("x: &t 1\na: !include outer.yaml\nb: *t\n", {"x": 1, "a": {"p": 2, "q": T, "r": 2}, "b": 1}),
    ("x: &t 1\na: !include_dir_list parts\nb: *t\n", {"x": 1, "a": [[7, 7]], "b": 1}),
    ("x: &t 1\na: !include_dir_merge_list parts\nb: *t\n", {"x": 1, "a": [7, 7], "b": 1}),
    # the directive's own anchor names the expanded value
    ("x: &t 1\na: &t !include t.yaml\nb: *t\n", {"x": 1, "a": T, "b": T}),
    ("- &t 1\n- !include t.yaml\n- [*t, &t 3, *t]\n", [1, T, [1, 3, 3]]),
]


@pytest.fixture
def scope_tree(tree):
    for name, text in SCOPE_FILES.items():
        tree.file(name, text)
    return tree


@pytest.mark.parametrize("road", [*ROADS, "schema", "round trip with schema"])
@pytest.mark.parametrize("text, value", SCOPE_CASES)
def test_anchors_of_an_included_file_stay_in_that_file(scope_tree, road, text, value):
    if road == "schema":
        # the validator reads its own copy of the tree, aliases expanded
        assert loads(text, option=OPT_INCLUDES, include_dir=scope_tree.path(), schema={"const": value}) == value
    elif road == "round trip with schema":
        loads(text, option=OPT_INCLUDES | OPT_ROUND_TRIP, include_dir=scope_tree.path(), schema={"const": value})
    else:
        assert ROADS[road](text, scope_tree) == value


def test_edits_bind_aliases_within_their_own_file(scope_tree):
    def place(node):
        return node.file, node.line, node.column

    document = load_document("x: &t 1\na: !include t.yaml\nb: *t\nc: 0\n", scope_tree)
    assert place(document.node["b"].target) == place(document.node["x"])
    assert [place(alias) for alias in document.node["x"].aliases] == [place(document.node["b"])]
    assert place(document.node["a"]["m"].target) == place(document.node["a"]["k"])
    # the alias in the root file holds on to the root's anchor
    with pytest.raises(ValueError, match="would remove anchor '&t', still referenced"):
        document.node["x"].anchor = None
    document.node["c"].make_alias("t")
    document.node["a"]["k"].value = 6
    assert document.to_dict() == {"x": 1, "a": {"k": 6, "m": 6}, "b": 1, "c": 1}
    assert quendrile.dump_includes_map(document) == {scope_tree.path("t.yaml"): b"k: &t 6\nm: *t\n"}
    assert document.to_yaml() == b"x: &t 1\na: !include t.yaml\nb: *t\nc: *t\n"

    # a name only an included file defines is not the root file's to use
    document = load_document("a: !include t.yaml\nb: 0\n", scope_tree)
    with pytest.raises(ValueError, match="an alias cannot refer to anchor '&t' in another file"):
        document.node["b"].make_alias("t")
