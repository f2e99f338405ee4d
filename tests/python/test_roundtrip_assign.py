"""What an assignment into a round-trip document writes: the replaced
scalar's style where the new text fits it, nothing at all for a value the
document already holds, never a secret's value, and text that always reads
back as the document's value."""

import pytest

import quendrile
from directive_tree import Tree, tree_bytes

RT = quendrile.OPT_ROUND_TRIP


def load(text, option=0, **kwargs):
    return quendrile.loads(text, option=RT | option, **kwargs)


def assert_reads_back(document):
    text = document.to_yaml()
    assert quendrile.loads(text, option=RT).to_dict() == document.to_dict()
    assert quendrile.loads(text) == document.to_dict()
    return text


@pytest.mark.parametrize(
    "source, key, value, written",
    [
        # Block scalars stay blocks; the chomping indicator keeps the new text's line feeds.
        ("run: |\n  echo a\n  echo b\n", "run", "make\nmake test\n", "run: |\n  make\n  make test\n"),
        ("run: |\n  echo a\n", "run", "one line", "run: |-\n  one line\n"),
        ("run: |-\n  a\n", "run", "x\ny\n\n", "run: |+\n  x\n  y\n\n"),
        ("f: >\n  a b\n", "f", "c d\n", "f: >\n  c d\n"),
        ("f: >\n  a b\n", "f", "c\nd\n", "f: |\n  c\n  d\n"),
        ("run: |\n  a\n", "run", " lead\nb\n", "run: |2\n   lead\n  b\n"),
        ("run: |\n  a\n", "run", "carriage\rreturn", 'run: "carriage\\rreturn"\n'),
        # Quotes stay quotes where the text fits them.
        ("s: 'a'\n", "s", "b", "s: 'b'\n"),
        ("s: 'a'\n", "s", "it's", "s: 'it''s'\n"),
        ("s: 'a'\n", "s", "x\ny", 's: "x\\ny"\n'),
        ('d: "x"\n', "d", "y", 'd: "y"\n'),
        ('d: "x"\n', "d", "a\nb", 'd: "a\\nb"\n'),
        ('d: "x"\n', "d", 5, "d: 5\n"),
        # Lines of text over a plain scalar, or as a new entry, are a literal block.
        ("p: x\n", "p", "a\nb\n", "p: |\n  a\n  b\n"),
        ("p: x\n", "p", " lead\nb", 'p: " lead\\nb"\n'),
        ("p: x\n", "p", "true", 'p: "true"\n'),
        ("p: x\n", "new", "a\nb", "p: x\nnew: |-\n  a\n  b\n"),
        ("p: x\n", "new", {"k": ["a\nb\n"]}, "p: x\nnew:\n  k:\n  - |\n    a\n    b\n"),
        ("p: x\n", "a\nb", 1, 'p: x\n"a\\nb": 1\n'),
        ("- |\n  a\n- b\n", 1, "c\nd\n", "- |\n  a\n- |\n  c\n  d\n"),
    ],
)
def test_assigned_str_keeps_the_replaced_style(source, key, value, written):
    document = load(source)
    document[key] = value
    assert assert_reads_back(document).decode() == written


def test_node_value_keeps_the_replaced_style():
    document = load("jobs:\n  build:\n    run: |\n      old\n")
    document.node["jobs"]["build"]["run"].value = "new\nsteps\n"
    assert document.to_yaml() == b"jobs:\n  build:\n    run: |\n      new\n      steps\n"
    assert document.node["jobs"]["build"]["run"].style == "literal"


@pytest.mark.parametrize(
    "source, key, value",
    [
        ("a: 1   # one\nb:    x\n", "a", 1),
        ("a: 'x'\n", "a", "x"),
        ("a: [1, 2]   # flow\n", "a", [1, 2]),
        ("a: {b: 1, c: [x]}\n", "a", {"b": 1, "c": ["x"]}),
        ("a: &x 1\nb: *x\n", "b", 1),
        ("a: ~\n", "a", None),
        ("a: !!str 5\n", "a", "5"),
        ("- 1.5\n- two\n", 0, 1.5),
        ("a: -0.0\n", "a", -0.0),
        ("a: .NaN\n", "a", float("nan")),
        ("a: [.nan, -0.0]\n", "a", [float("nan"), -0.0]),
    ],
)
def test_assigning_the_current_value_changes_nothing(source, key, value):
    document = load(source)
    document[key] = value
    assert document.to_yaml() == source.encode()
    document.locate([key]).value = value
    assert document.to_yaml() == source.encode()


@pytest.mark.parametrize(
    "source, key, value, written",
    [
        ("a: 1\n", "a", True, "a: true\n"),
        ("a: 1\n", "a", 1.0, "a: 1.0\n"),
        ("a: '1'\n", "a", 1, "a: 1\n"),
        ("a: [1]\n", "a", [True], "a:\n- true\n"),
        ("a: {b: 1, c: 2}\n", "a", {"c": 2, "b": 1}, "a:\n  c: 2\n  b: 1\n"),
        # Equal floats of other signs are other values.
        ("a: -0.0\n", "a", 0.0, "a: 0.0\n"),
        ("a: 0.0\n", "a", -0.0, "a: -0.0\n"),
        ("a: [1, -0.0]\n", "a", [1, 0.0], "a:\n- 1\n- 0.0\n"),
    ],
)
def test_a_value_of_another_type_or_order_is_an_edit(source, key, value, written):
    document = load(source)
    document[key] = value
    assert assert_reads_back(document).decode() == written


@pytest.fixture
def secret_tree(tmp_path, monkeypatch):
    tree = Tree(tmp_path)
    tree.file("secrets.yaml", "pw: hunter2\n")
    monkeypatch.setenv("QUENDRILE_TEST_TOKEN", "s3cr3t")
    return tree


SECRET_SOURCE = "http:\n  api_password: !secret pw\n  token: !env_var QUENDRILE_TEST_TOKEN\n  port: 80\n"
SECRET_OPTIONS = quendrile.OPT_SECRETS | quendrile.OPT_ENV_VAR


def secret_document(tree):
    return load(SECRET_SOURCE, SECRET_OPTIONS, include_dir=tree.path())


@pytest.mark.parametrize(
    "edit, directive",
    [
        (lambda d: d["http"].__setitem__("api_password", "other"), "!secret pw"),
        (lambda d: d["http"].__setitem__("api_password", None), "!secret pw"),
        (lambda d: setattr(d.node["http"]["api_password"], "value", "other"), "!secret pw"),
        (lambda d: d["http"].__setitem__("token", "other"), "!env_var QUENDRILE_TEST_TOKEN"),
        (lambda d: d.__setitem__("http", {"api_password": "hunter2", "port": 81}), "!secret pw"),
        (lambda d: setattr(d.node, "value", []), "!secret pw"),
    ],
)
def test_assignment_over_a_secret_is_refused(secret_tree, edit, directive):
    document = secret_document(secret_tree)
    with pytest.raises(ValueError) as caught:
        edit(document)
    assert str(caught.value) == (
        f"cannot assign over {directive}: its value would be written in clear text; delete the key first to replace it"
    )
    assert document.to_yaml() == SECRET_SOURCE.encode()


def test_assigning_a_secret_its_own_value_keeps_the_directive(secret_tree):
    document = secret_document(secret_tree)
    document["http"]["api_password"] = document["http"]["api_password"]
    document["http"]["token"] = "s3cr3t"
    document["http"] = document.to_dict()["http"]
    assert document.to_yaml() == SECRET_SOURCE.encode()
    document["http"]["port"] = 81
    text = document.to_yaml()
    assert b"!secret pw" in text and b"!env_var QUENDRILE_TEST_TOKEN" in text
    assert b"hunter2" not in text and b"s3cr3t" not in text
    target = secret_tree.path("configuration.yaml")
    document.set_origin(target)
    document.save()
    with open(target, "rb") as saved:
        assert saved.read() == text


def test_a_deleted_secret_can_be_replaced_on_purpose(secret_tree):
    document = secret_document(secret_tree)
    del document["http"]["api_password"]
    document["http"]["api_password"] = "plain"
    assert b"api_password: plain" in document.to_yaml()
    assert b"hunter2" not in document.to_yaml()


def _comment_root(document):
    document.node.comment = "x"


def _head_on_root(document):
    document.node.comment_before = "x"


def _replace_root(document):
    document.node.value = {}


def _none_into_flow(document):
    document["a"][0] = None


def _add_entry(document):
    document["b"] = 1


def _keep_before_blank(document):
    document["foo"] = "a\n\n"


@pytest.mark.parametrize(
    "source, edit, written",
    [
        # Markers and directives a root scalar held indented would start a
        # line; a comment set alone keeps the scalar's text where it stands.
        ("  --- a\n", _comment_root, '  --- a # x\n'),
        ("  ... a\n", _comment_root, '  ... a # x\n'),
        ("   %YAML 1.2\n   --- text\n", _comment_root, '"%YAML 1.2 --- text" # x\n'),
        # An indicator alone after a colon or a dash would open a collection.
        ("k:\n  ::\n", _add_entry, 'k:\n  ::\nb: 1\n'),
        # A colon right after a flow opener would be an empty key's.
        ("a: [ ::vector ]\n", _add_entry, 'a: [ ::vector ]\nb: 1\n'),
        # A replaced root keeps the directives its tag needs, and its marker.
        ("%TAG !e! tag:example.com,2000:app/\n---\n!e!foo \"bar\"\n", _replace_root,
         "%TAG !e! tag:example.com,2000:app/\n---\n!e!foo {}\n"),
        ("--- !!map\na: 1\n", _replace_root, "--- !!map {}\n"),
        # None under a kept tag reads as the tag's empty text, as to_dict says.
        ("a: [!!str x, y]\n", _none_into_flow, "a: [!!str , y]\n"),
        ("a: !!str x\n", lambda d: d.__setitem__("a", None), "a: !!str\n"),
        # A kept block that ended the input without a line break, edited elsewhere.
        ("a: |+\n  x\n  ", _add_entry, "a: |\n  x\nb: 1\n"),
        ("a: |+\n  x", _add_entry, "a: |-\n  x\nb: 1\n"),
        ("a: |-\n  x", _head_on_root, "# x\na: |-\n  x"),
        # Empty lines after a kept block would join its text.
        ("foo: 1\n\nbar: 2\n", _keep_before_blank, "foo: |+\n  a\n\nbar: 2\n"),
        # A foot comment at the end of the document is written once; it
        # goes with a collection replaced by a scalar.
        ("b:\n- x\n# foot\n", lambda d: d.__setitem__("b", [2]), "b:\n- 2\n# foot\n"),
        ("a: 1\nb:\n- x\n# foot\n", lambda d: d.__setitem__("b", [[1]]), "a: 1\nb:\n-\n  - 1\n# foot\n"),
        ("h: 1  # c\nl:\n- v\n# foot\n", lambda d: d.__setitem__("l", "x"), "h: 1  # c\nl: x\n"),
        # ... also where the entry is written whole (comment lines below its key).
        ("foo:  # c\n    # d\n  v\n\n\n", _keep_before_blank, "foo:  # c\n  # d\n  |+\n  a\n\n"),
    ],
)
def test_written_text_reads_back_as_the_document(source, edit, written):
    document = load(source)
    edit(document)
    assert assert_reads_back(document).decode() == written


def test_a_detached_copy_of_a_secret_stays_the_directive(secret_tree):
    document = load("h: &h\n  pw: !secret pw\nb: *h\n", SECRET_OPTIONS, include_dir=secret_tree.path())
    document.node["b"].detach()
    assert document.to_yaml() == b"h: &h\n  pw: !secret pw\nb:\n  pw: !secret pw\n"
    assert document.to_dict() == {"h": {"pw": "hunter2"}, "b": {"pw": "hunter2"}}


COPY_SOURCE = SECRET_SOURCE + "list: [!secret pw, x]\nh: &h {pw: !secret pw}\nb: *h\nc: 0\n"


@pytest.mark.parametrize(
    "edit, written",
    [
        (lambda d: d.__setitem__("c", d["http"]),
         "c:\n  api_password: !secret pw\n  token: !env_var QUENDRILE_TEST_TOKEN\n  port: 80\n"),
        (lambda d: d.__setitem__("c", {"k": [d["list"]]}), "c:\n  k:\n  -\n    - !secret pw\n    - x\n"),
        (lambda d: d.__setitem__("c", d.node["http"]["api_password"]), "c: !secret pw\n"),
        (lambda d: setattr(d.node["c"], "value", d.node["http"]["token"]), "c: !env_var QUENDRILE_TEST_TOKEN\n"),
        (lambda d: d.__setitem__("c", d["b"]), "c:\n  pw: !secret pw\n"),
    ],
    ids=["view", "view inside a value", "node of a secret", "node of a variable", "view through an alias"],
)
def test_a_handle_copied_into_the_document_keeps_its_secrets_as_directives(secret_tree, edit, written):
    document = load(COPY_SOURCE, SECRET_OPTIONS, include_dir=secret_tree.path())
    edit(document)
    text = document.to_yaml()
    assert text.decode() == COPY_SOURCE.removesuffix("c: 0\n") + written
    again = quendrile.loads(text, option=SECRET_OPTIONS, include_dir=secret_tree.path())
    assert again == document.to_dict()
    assert again["c"] != 0


def test_a_secret_copied_within_an_included_file_is_written_in_its_place(secret_tree):
    included = secret_tree.file("inc.yaml", "a: 1  # a\nb: !secret pw  # b\nc: 3\n")
    document = load("inc: !include inc.yaml\n", SECRET_OPTIONS | quendrile.OPT_INCLUDES, include_dir=secret_tree.path())
    document["inc"]["a"] = document.node["inc"]["b"]
    document["inc"]["d"] = document.node["inc"]["b"]
    assert quendrile.dump_includes_map(document) == {
        included: b"a: !secret pw  # a\nb: !secret pw  # b\nc: 3\nd: !secret pw\n"}


def test_a_value_taken_out_is_the_callers(secret_tree):
    document = load(COPY_SOURCE, SECRET_OPTIONS, include_dir=secret_tree.path())
    document["c"] = document.node["http"]["api_password"].value
    assert document.to_yaml().endswith(b"c: hunter2\n")


@pytest.mark.parametrize(
    "source, edit",
    [
        ("base: &b {pw: !secret pw}\nm: {<<: *b, user: x}\n", lambda d, tree: d.__setitem__("m2", d["m"])),
        ("rep: {k: !secret pw, k: 1, k: !secret pw}\n", lambda d, tree: d.__setitem__("r", d["rep"])),
        ("k: !secret pw\nc: 0\n", lambda d, tree: d.__setitem__("c", {d.node["k"]: 1})),
        ("c: 0\n", lambda d, tree: d.__setitem__("c", secret_document(tree)["http"])),
        ("inc: !include sub/inc.yaml\nc: 0\n", lambda d, tree: d.__setitem__("c", d["inc"])),
        ("inc: !include sub/inc.yaml\nm: {pw: !secret pw}\n", lambda d, tree: d["inc"].__setitem__("z", d["m"])),
    ],
    ids=["merged", "repeated keys", "as a key", "another document", "out of another directory",
         "into another directory"],
)
def test_a_copy_that_cannot_keep_its_secret_is_refused(secret_tree, source, edit):
    # sub/secrets.yaml holds another pw: a directive moved there would read it
    secret_tree.file("sub/secrets.yaml", "pw: other\n")
    secret_tree.file("sub/inc.yaml", "pw: !secret pw\n")
    document = load(source, SECRET_OPTIONS | quendrile.OPT_INCLUDES, include_dir=secret_tree.path())
    before = document.to_yaml()
    with pytest.raises(ValueError) as caught:
        edit(document, secret_tree)
    assert str(caught.value) == (
        "cannot assign a copy of !secret pw here: it cannot stay the directive, and its value would be written "
        "in clear text; assign the value itself (.value, to_dict()) to write it on purpose")
    assert document.to_yaml() == before


# A handle whose node lies inside the value a directive filled: no directive
# writes that part alone, so every copy of it is refused, whatever way it
# takes and wherever it goes.
INSIDE_SOURCE = ("db: &d !secret creds\nk: !secret keys\nx: *d\nm: {<<: *d, extra: 1}\ninc: !include inc.yaml\n"
                 "whole: !include whole.yaml\nc: 0\n")
SECRET_TEXTS = (b"T0K3N", b"bob", b"K1", b"K2")


@pytest.fixture
def inside_tree(tmp_path):
    tree = Tree(tmp_path)
    tree.file("secrets.yaml", "creds: {user: bob, api: {token: T0K3N}}\nkeys: [K1, K2]\n")
    tree.file("inc.yaml", "db: !secret creds\nplain: 1\n")
    tree.file("whole.yaml", "!secret creds\n")
    return tree


def written_texts(tree, document, name):
    """What every output of the document writes: to_yaml, dumps,
    dump_includes_map, and the files save(), save(path) and dump_includes
    leave in the tree."""
    texts = [document.to_yaml(), quendrile.dumps(document), *quendrile.dump_includes_map(document).values()]
    document.set_origin(tree.path(f"{name}.yaml"))
    document.save()
    document.save(tree.path(f"{name}-copy.yaml"))
    quendrile.dump_includes(document)
    return texts + [text for path, text in tree_bytes(tree.path()).items() if path != "secrets.yaml"]


INSIDE_COPIES = {
    "view of a part": (lambda d, o: d.__setitem__("c", d["db"]["api"]), "creds"),
    "node of an item": (lambda d, o: d.__setitem__("c", d.node["k"][0]), "keys"),
    "located node": (lambda d, o: d.__setitem__("c", d.locate(["db", "api"])), "creds"),
    "view through an alias": (lambda d, o: d.__setitem__("c", d["x"]["api"]), "creds"),
    "node through an alias": (lambda d, o: d.__setitem__("c", d.node["x"]["api"]), "creds"),
    "merge base": (lambda d, o: d.__setitem__("c", d.node["m"]["<<"]["api"]), "creds"),
    "included file": (lambda d, o: d.__setitem__("c", d["inc"]["db"]["api"]), "creds"),
    "include whose root is a secret": (lambda d, o: d.__setitem__("c", d["whole"]["api"]), "creds"),
    "held in a list": (lambda d, o: d.__setitem__("c", ["x", d["db"]["api"]]), "creds"),
    "held in a dict": (lambda d, o: d.__setitem__("c", {"a": {"b": d.node["k"][1]}}), "keys"),
    "node value": (lambda d, o: setattr(d.node["c"], "value", d.node["db"]["api"]["token"]), "creds"),
    "dict key": (lambda d, o: d.__setitem__("c", {d.node["k"][0]: 1}), "keys"),
    "list key": (lambda d, o: d.__setitem__([d.node["k"][0]], 1), "keys"),
    "into an included file": (lambda d, o: d["inc"].__setitem__("plain", d["db"]["api"]), "creds"),
    "new key of an included file": (lambda d, o: d["inc"].__setitem__("new", d.node["k"][1]), "keys"),
    "into another document": (lambda d, o: o.__setitem__("c", d["db"]["api"]), "creds"),
    "node value in another document": (lambda d, o: setattr(o.node["c"], "value", d.node["k"][0]), "keys"),
}


@pytest.mark.parametrize("edit, name", INSIDE_COPIES.values(), ids=INSIDE_COPIES.keys())
def test_a_handle_inside_a_secret_is_never_copied(inside_tree, edit, name):
    document = load(INSIDE_SOURCE, quendrile.OPT_SECRETS | quendrile.OPT_INCLUDES, include_dir=inside_tree.path())
    other = load("c: 0\n", quendrile.OPT_INCLUDES, include_dir=inside_tree.path())
    with pytest.raises(ValueError) as caught:
        edit(document, other)
    assert str(caught.value) == (
        f"cannot assign a copy of !secret {name} here: it cannot stay the directive, and its value would be "
        "written in clear text; assign the value itself (.value, to_dict()) to write it on purpose")
    assert document.to_yaml() == INSIDE_SOURCE.encode() and other.to_yaml() == b"c: 0\n"
    texts = written_texts(inside_tree, document, "root") + written_texts(inside_tree, other, "other")
    assert [text for text in texts if any(secret in text for secret in SECRET_TEXTS)] == []


def test_a_value_taken_out_of_a_secret_is_the_callers(inside_tree):
    document = load(INSIDE_SOURCE, quendrile.OPT_SECRETS | quendrile.OPT_INCLUDES, include_dir=inside_tree.path())
    document["c"] = document["db"]["api"].to_dict()
    document["inc"]["plain"] = document.node["k"][0].value
    assert document.to_yaml().endswith(b"c:\n  token: T0K3N\n")
    assert quendrile.dump_includes_map(document)[inside_tree.path("inc.yaml")] == b"db: !secret creds\nplain: K1\n"


@pytest.mark.parametrize(
    "source, edit, written",
    [
        # A view or node of the same document is copied: its value as read
        # before the edit.
        ("a: {x: 1}\nb: 2\n", lambda d: d.__setitem__("b", d["a"]), "a: {x: 1}\nb:\n  x: 1\n"),
        ("a: {x: 1}\nb: 2\n", lambda d: d["a"].__setitem__("y", d["a"]), "a: {x: 1, y: {x: 1}}\nb: 2\n"),
        ("l: [1, 2]\n", lambda d: d["l"].__setitem__(0, d["l"]), "l: [[1, 2], 2]\n"),
        ("a:\n  x: 1\nb: 2\n", lambda d: setattr(d.node["b"], "value", d.node["a"]), "a:\n  x: 1\nb:\n  x: 1\n"),
        ("a: [1]\nb: 2\n", lambda d: d.__setitem__("b", {"k": d["a"], "n": d.node["a"]}),
         "a: [1]\nb:\n  k:\n  - 1\n  n:\n  - 1\n"),
        ("a: &x {k: 1}\nb: *x\nc: 0\n", lambda d: d.__setitem__("c", d["b"]), "a: &x {k: 1}\nb: *x\nc:\n  k: 1\n"),
        ("a: [1, 2]  # kept\n", lambda d: d.__setitem__("a", d["a"]), "a: [1, 2]  # kept\n"),
        ("a: 1\n---\nb: [x]\n", lambda d: d.__setitem__(0, d[1]), "b:\n- x\n---\nb: [x]\n"),
        # Collection keys, which read as tuples, are collections again.
        ("a: {[a, [b]]: 1}\nb: 0\n", lambda d: d.__setitem__("b", d["a"]), "a: {[a, [b]]: 1}\nb:\n  [a, [b]]: 1\n"),
        ("a:\n  ? [a, b]\n  : 1\nb: 0\n", lambda d: d.__setitem__("b", d.node["a"]),
         "a:\n  ? [a, b]\n  : 1\nb:\n  [a, b]: 1\n"),
        ("a: {? &k {x: 1, y: [2]} : 1, z: {*k : 3}}\nb: 0\n", lambda d: d.__setitem__("b", d["a"]),
         "a: {? &k {x: 1, y: [2]} : 1, z: {*k : 3}}\nb:\n  {x: 1, y: [2]}: 1\n  z:\n    {x: 1, y: [2]}: 3\n"),
        ("a: {[[x, 1]]: 2, !t {u: 1}: 3}\nb: 0\n", lambda d: d.__setitem__("b", d["a"]),
         "a: {[[x, 1]]: 2, !t {u: 1}: 3}\nb:\n  [[x, 1]]: 2\n  !t {u: 1}: 3\n"),
    ],
)
def test_a_handle_of_the_document_is_assigned_as_a_copy(source, edit, written):
    document = load(source)
    edit(document)
    text = document.to_yaml()
    assert text.decode() == written
    assert quendrile.loads_all(text) == quendrile.loads_all(text, option=0) == (
        document.to_dict() if len(quendrile.loads_all(text)) > 1 else [document.to_dict()])


def copy_into_another(source, take):
    def edit(document):
        other = load(source)
        document["y"] = take(other)
    return edit


@pytest.mark.parametrize(
    "source, edit, written",
    [
        # Tags on items, collections, keys, core and custom, through
        # aliases, into another document and within one.
        ("m: 1\n", copy_into_another("c: [!x 2]\n", lambda d: d["c"]), "m: 1\ny:\n- !x 2\n"),
        ("m: 1\n", copy_into_another("c: !x {!k a: !!str 1}\n", lambda d: d["c"]),
         "m: 1\ny: !x\n  !k a: !!str 1\n"),
        ("m: 1\n", copy_into_another("c: !!binary aGVsbG8=\n", lambda d: d.node["c"]), "m: 1\ny: !!binary aGVsbG8=\n"),
        ("m: 1\n", copy_into_another("c: !!set {a, b}\n", lambda d: d["c"]), "m: 1\ny: !!set\n  a:\n  b:\n"),
        ("m: 1\n", copy_into_another("a: &a !x [!y b]\nc: [*a]\n", lambda d: d["c"]), "m: 1\ny:\n- !x\n  - !y b\n"),
        # A %TAG handle of the copied document is written verbatim.
        ("m: 1\n", copy_into_another("%TAG !e! tag:e.org,2000:\n---\nc: [!e!f 2]\n", lambda d: d["c"]),
         "m: 1\ny:\n- !<tag:e.org,2000:f> 2\n"),
        ("c: !x 2\ny: 0\n", lambda d: d.__setitem__("y", d.node["c"]), "c: !x 2\ny: !x 2\n"),
        ("c: !x [1]\ny: !old 0\n", lambda d: d.__setitem__("y", d["c"]), "c: !x [1]\ny: !x\n- 1\n"),
        ("c: {!x a: 1}\ny: 0\n", lambda d: d.__setitem__("y", [d["c"]]), "c: {!x a: 1}\ny:\n- !x a: 1\n"),
        ("m: 1\n", copy_into_another("c: {!x {k: v}: 1}\n", lambda d: d["c"]), "m: 1\ny:\n  !x {k: v}: 1\n"),
        # Under a merge key the dict holds no pair for each pair: no tags
        # come back below the mapping's own, the value read stays.
        ("y: 0\n", copy_into_another("c: !x {<<: {a: !t 1}}\n", lambda d: d["c"]), "y: !x\n  a: \"1\"\n"),
        # Detach already kept them.
        ("a: &a !x {k: !!str 1}\nb: *a\n", lambda d: d.node["b"].detach(),
         "a: &a !x {k: !!str 1}\nb: !x {k: !!str 1}\n"),
    ],
)
def test_a_copied_handle_keeps_its_tags(source, edit, written):
    document = load(source)
    edit(document)
    text = document.to_yaml()
    assert text.decode() == written
    assert quendrile.loads(text, option=RT).to_dict() == document.to_dict()


@pytest.mark.parametrize(
    "source, edits, written",
    [
        # The anchor index copies share is built again after each edit: a
        # renamed definition, a new alias or a replaced anchored value is
        # what the next copy reads.
        ("a: &x [1]\nb: *x\nc: &x [2]\nd: *x\ne: 0\nf: 0\n",
         [lambda d: d.__setitem__("e", d["d"]), lambda d: setattr(d.node["c"], "anchor", "z"),
          lambda d: d.__setitem__("f", d["d"])],
         "a: &x [1]\nb: *x\nc: &z [2]\nd: *x\ne:\n- 2\nf:\n- 1\n"),
        ("a: &x [1]\nb: *x\nc: 0\nd: 0\n",
         [lambda d: d.__setitem__("c", d["b"]), lambda d: d.__setitem__("a", [2, 3]),
          lambda d: d.__setitem__("d", d["b"])],
         "a: &x\n- 2\n- 3\nb: *x\nc:\n- 1\nd:\n- 2\n- 3\n"),
        ("a: &x [1]\nb: *x\nc: 0\nd: 0\n",
         [lambda d: d.__setitem__("c", d["b"]), lambda d: d.node["c"].make_alias("x"),
          lambda d: d.__setitem__("d", [d["c"], d["b"]])],
         "a: &x [1]\nb: *x\nc: *x\nd:\n-\n  - 1\n-\n  - 1\n"),
    ],
)
def test_copies_between_edits_read_the_anchors_as_they_are(source, edits, written):
    document = load(source)
    for edit in edits:
        edit(document)
    assert document.to_yaml().decode() == written


def test_a_stale_view_assigned_changes_nothing():
    document = load("a: {x: 1}\nb: 2\n")
    view = document["a"]
    del document["a"]
    with pytest.raises(KeyError, match="stale view"):
        document["b"] = view
    assert document.to_yaml() == b"b: 2\n"


@pytest.mark.parametrize(
    "source, index, value, written",
    [
        # A replaced document keeps the directives that its text is read under.
        ("%YAML 1.1\n---\na: 1\n---\nb: yes\n", 0, {"z": 1}, "%YAML 1.1\n---\nz: 1\n---\nb: yes\n"),
        ("a: 1\n...\n%YAML 1.1\n--- # marker\nb: 1\n", 1, {"z": "yes"},
         "a: 1\n...\n%YAML 1.1\n--- # marker\nz: \"yes\"\n"),
        ("%TAG !e! tag:e.com,2000:\n---\n!e!x 1\n---\nb: 2\n", 0, 5,
         "%TAG !e! tag:e.com,2000:\n---\n!e!x 5\n---\nb: 2\n"),
        ("a: 1\n---\nb: 2\n", 1, {"b": 2}, "a: 1\n---\nb: 2\n"),
    ],
)
def test_a_replaced_document_of_a_stream_keeps_its_directives(source, index, value, written):
    document = load(source)
    document[index] = value
    text = document.to_yaml()
    assert text.decode() == written
    assert quendrile.loads_all(text) == document.to_dict()


@pytest.mark.parametrize(
    "source, edit",
    [
        ("a: 1\r\nb: 2\r\n", lambda d: (setattr(d.node, "comment_before", "h"), setattr(d.node, "anchor", "r"))),
        ("# head\r\ntop:  # c\r\n# note\r\nlast:  # d", lambda d: setattr(d.node, "value", None)),
        ("a: |\r\n  x\r\n  y\r\nb: \"q\r\n  r\"\r\n",
         lambda d: (setattr(d.node, "comment_before", "h"), setattr(d.node, "anchor", "r"))),
        ("a: 1\r\n---\r\nb: 2\r\n", lambda d: d.__setitem__(1, {"c": [1, 2]})),
    ],
)
def test_a_crlf_text_written_whole_keeps_its_line_breaks(source, edit):
    document = load(source)
    edit(document)
    text = document.to_yaml()
    assert b"\n" not in text.replace(b"\r\n", b"")
    assert quendrile.loads(text, option=RT).to_dict() == document.to_dict()
