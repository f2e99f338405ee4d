"""Item access, views and node handles of round-trip documents: reads, edits,
staleness, anchors and aliases, comments, and their error messages."""

import datetime
import gc
import math

import pytest

import quendrile

RT = quendrile.OPT_ROUND_TRIP


def load(text, option=0):
    return quendrile.loads(text, option=RT | option)


CONFIG = "server:\n  host: a  # the host\n  port: 8080\nitems: [1, 2, 3]\nempty:\n"


# -- document item access --------------------------------------------------


def test_single_document_reads_like_its_root():
    doc = load(CONFIG)
    server = doc["server"]
    assert type(server).__name__ == "QuendrileDocumentView"
    assert (server["port"], doc["empty"], doc["items"][2]) == (8080, None, 3)
    assert doc.get("nope", 5) == 5 and doc.get("server", None) is not None
    with pytest.raises(KeyError, match="0"):
        doc[0]
    assert load("- a\n- b\n")[0] == "a"


@pytest.mark.parametrize(
    "action, error, message",
    [
        (lambda doc: doc[0], IndexError, "index out of range"),
        (lambda doc: doc["a"], KeyError, "multi-document access requires an integer index"),
        (lambda doc: doc.__setitem__(0, 1), IndexError, "index out of range"),
        (lambda doc: doc.__setitem__("a", 1), TypeError, None),
    ],
)
def test_empty_stream(action, error, message):
    doc = load("")
    with pytest.raises(error, match=message):
        action(doc)
    assert doc.get("a", 5) == 5


def test_stream_of_documents():
    doc = load("a: 1\n---\nb: {c: 2}\n---\nplain\n")
    second = doc[1]
    assert (second["b"]["c"], doc[2], doc[True]["b"]["c"]) == (2, "plain", 2)
    with pytest.raises(KeyError, match="multi-document access requires an integer index"):
        doc[-1]
    with pytest.raises(OverflowError):
        del doc[-1]
    with pytest.raises(OverflowError, match="number too large to fit in target type"):
        doc[2**32] = 1
    second["b"]["c"] = 3  # edits act on the second document
    assert doc.to_dict() == [{"a": 1}, {"b": {"c": 3}}, "plain"]
    doc[1] = {"x": 1}
    assert quendrile.loads_all(doc.to_yaml()) == [{"a": 1}, {"x": 1}, "plain"]
    text = doc.to_yaml()
    del doc[0]
    assert doc.to_dict() == [{"x": 1}, "plain"]
    assert doc.to_yaml() != text
    assert repr(second) == "QuendrileDocumentView(scalar)"  # it addresses whatever is second now


def test_keys_of_repeated_and_typed_keys():
    doc = load("a: 1\nb: 2\na: 3\n1: int\n'1': str\n")
    assert doc["a"] == 3
    assert doc[1] == "str"  # matched by value, read by the text of the last entry
    assert "1" in doc and 1 not in doc
    assert doc.keys() == ["a", "b", 1, "1"]
    del doc["a"]
    assert doc.to_dict() == {"b": 2, 1: "int", "1": "str"}


# -- assignment ------------------------------------------------------------


def test_assignment_keeps_comments_anchor_and_key():
    doc = load("a: &x 1  # note\nb: *x\nc: [1, 2]\n")
    doc["a"] = "two words"
    doc["c"] = {"k": [1, 2]}
    doc["new"] = 1.5
    doc[7] = None
    text = doc.to_yaml().decode()
    assert "a: &x two words  # note\n" in text
    assert quendrile.loads(text) == {"a": "two words", "b": "two words", "c": {"k": [1, 2]}, "new": 1.5, 7: None}


@pytest.mark.parametrize(
    "value, text",
    [
        (True, "true"),
        (-5, "-5"),
        (2**64, "18446744073709551616"),
        (1.5, "1.5"),
        (math.inf, ".inf"),
        (-math.inf, "-.inf"),
        ("hello", "hello"),
        ("true", '"true"'),
        ("", '""'),
        ("a: b", '"a: b"'),
        ("two\nlines", "|-\n  two\n  lines"),
        (None, ""),
    ],
)
def test_assigned_scalars_are_written_to_read_back(value, text):
    doc = load("k: 0\n")
    doc["k"] = value
    assert doc.to_yaml().decode().rstrip("\n") == ("k: " + text).rstrip()
    assert quendrile.loads(doc.to_yaml())["k"] == value


def test_single_quotes_document_and_nan():
    doc = load("k: 0\n", quendrile.OPT_SINGLE_QUOTES)
    doc["k"] = "true"
    doc["j"] = "'lead"
    assert doc.to_yaml() == b"k: 'true'\nj: \"'lead\"\n"
    doc["k"] = math.nan
    assert math.isnan(quendrile.loads(doc.to_yaml())["k"])


@pytest.mark.parametrize(
    "value, error, message",
    [
        ((1, 2), TypeError, r"cannot convert \(1, 2\) to a YAML node"),
        ({(1, 2): 1}, TypeError, "cannot convert"),
        ({1, 2}, TypeError, "cannot convert"),
        ("\ud800", TypeError, "cannot convert"),
        (object(), TypeError, "cannot convert"),
    ],
)
def test_unconvertible_values_change_nothing(value, error, message):
    doc = load(CONFIG)
    with pytest.raises(error, match=message):
        doc["server"]["port"] = value
    assert doc.to_yaml() == CONFIG.encode()


def test_nesting_limit():
    selfish = []
    selfish.append(selfish)
    doc = load("k: 0\n")
    with pytest.raises(ValueError, match=r"value is too deeply nested to assign \(possible self-reference\)"):
        doc["k"] = selfish
    nested = 1
    for _ in range(999):
        nested = [nested]
    # as a whole document, 999 lists and their item are the 1000 levels a
    # load reads
    stream = load("a\n---\nb\n")
    stream[0] = nested
    reloaded = quendrile.loads(stream.to_yaml().split(b"---")[0])
    for _ in range(999):
        (reloaded,) = reloaded
    assert reloaded == 1
    with pytest.raises(ValueError, match="too deeply nested"):
        stream[0] = [nested]


@pytest.mark.parametrize(
    "action, error, message",
    [
        (lambda v: v["x"], IndexError, "index out of range"),
        (lambda v: v[-1], TypeError, "mapping keys must be str or int"),
        (lambda v: v.__setitem__(-1, 0), OverflowError, None),
        (lambda v: v.__delitem__(-1), OverflowError, None),
        (lambda v: v.__setitem__(3, 0), IndexError, "index out of range"),
        (lambda v: v.__setitem__("x", 0), TypeError, None),
        (lambda v: v.keys(), TypeError, "node is not a mapping"),
    ],
)
def test_sequence_view_errors(action, error, message):
    view = load(CONFIG)["items"]
    with pytest.raises(error, match=message):
        action(view)


def test_scalar_nodes_refuse_children():
    node = load(CONFIG).node["server"]["port"]
    with pytest.raises(KeyError, match="x"):
        node["x"]
    doc = load("7\n")
    with pytest.raises(TypeError, match="node is not a mapping or sequence"):
        doc["k"] = 1
    with pytest.raises(TypeError, match="node is not a mapping or sequence"):
        del doc["k"]


# -- views -----------------------------------------------------------------


def test_views_read_and_write_through():
    doc = load(CONFIG)
    server = doc["server"]
    assert (len(server), "host" in server, server.keys(), server.range()) == (2, True, ["host", "port"], (2, 3, 3, 13))
    assert server.walk() == [(("host",), "a"), (("port",), 8080)]
    assert server.to_yaml() == b"host: a  # the host\nport: 8080\n"
    assert quendrile.dumps(server) == b"host: a\nport: 8080\n"
    assert quendrile.to_json(server) == b'{"host":"a","port":8080}'
    server["port"] = 1
    del server["host"]
    assert doc.to_dict()["server"] == {"port": 1}
    assert bool(load("a: {}\n")["a"]) is False
    with pytest.raises(TypeError):
        server.get("port")


ITEMS = "base: &b {k: v}\nlist: &l [p]\nitems: [a, 1, null, 2.5, *b, [x], 2024-01-02]\nalias: *l\n"


@pytest.mark.parametrize("handle", [lambda d, p: d[p], lambda d, p: d.node[p]], ids=["view", "node"])
@pytest.mark.parametrize(
    "option, path, key",
    [
        (0, "items", "a"),
        (0, "items", 1),
        (0, "items", True),
        (0, "items", "1"),
        (0, "items", None),
        (0, "items", 2.5),
        (0, "items", {"k": "v"}),
        (0, "items", ["x"]),
        (0, "items", "2024-01-02"),
        (0, "items", "b"),
        (quendrile.OPT_TIMESTAMPS, "items", datetime.date(2024, 1, 2)),
        (0, "alias", "p"),
        (0, "alias", "q"),
    ],
)
def test_in_compares_sequence_items_as_a_list_does(handle, option, path, key):
    doc = load(ITEMS, option)
    assert (key in handle(doc, path)) == (key in doc.to_dict()[path])


def test_in_on_a_sequence_passes_on_what_a_comparison_raises():
    class Refusing:
        def __eq__(self, other):
            raise ArithmeticError("no comparison")

    view = load(ITEMS)["items"]
    with pytest.raises(ArithmeticError, match="no comparison"):
        Refusing() in view
    with pytest.raises(ArithmeticError, match="no comparison"):
        Refusing() in view.node


def test_stale_views_and_nodes():
    doc = load("a: {b: {c: 1}}\nitems: [x, y, z]\n")
    inner = doc["a"]["b"]  # a view of a view
    node = inner.node
    middle = doc.node["items"][1]
    assert middle.value == "y"
    del doc["items"][0]
    assert middle.value == "z"  # paths are positions
    del doc["items"][1]
    with pytest.raises(KeyError, match="stale node"):
        middle.value
    assert repr(middle) == "QuendrileNode(<stale>)"
    del doc["a"]
    for action in (lambda: inner["c"], lambda: len(inner), inner.keys, inner.to_dict, inner.walk, inner.range):
        with pytest.raises(KeyError, match="stale view"):
            action()
    assert inner.get("c", 7) == 7 and repr(inner) == "QuendrileDocumentView(<stale>)"
    stale_node = inner.node
    with pytest.raises(KeyError, match="stale node"):
        stale_node.line
    doc["a"] = {"b": [1]}  # the same key text again: the handles see the new value
    assert repr(inner) == "QuendrileDocumentView(sequence)" and node.value == [1]


def test_views_find_their_node_anew_after_any_edit():
    # A view reuses the node it found until the next edit, whichever handle
    # makes it: positions shift, vectors grow, large mappings are re-indexed.
    doc = load("lead: {n: 0}\nitems: [{n: 0}, {n: 1}]\nbig: {}\n")
    first, second = doc["items"][0], doc["items"][1]
    assert (first["n"], second["n"]) == (0, 1)
    del doc["lead"]  # the entry of "items" moves up a place
    assert (first["n"], second["n"]) == (0, 1)
    del doc["items"][0]
    assert first["n"] == 1
    big = doc["big"]
    for i in range(40):
        big[f"k{i}"] = {"v": i}
    late = big["k30"]
    assert late["v"] == 30
    del big["k0"]
    big["k30"] = {"v": "new"}
    assert (late["v"], big["k31"]["v"], len(big)) == ("new", 31, 39)
    del doc["items"]
    with pytest.raises(KeyError, match="stale view"):
        first["n"]


@pytest.mark.parametrize(
    ("edit", "value"),
    [
        (lambda doc: doc["a"].__setitem__("n", 2), 2),
        (lambda doc: setattr(doc.node["a"]["n"], "value", "two"), "two"),
        (lambda doc: doc.__setitem__("a", {"n": None}), None),
        (lambda doc: (doc["a"].__delitem__("n"), doc["a"].__setitem__("n", 2.5)), 2.5),
        (lambda doc: doc.node["a"]["n"].make_alias("x"), "shared"),
        (lambda doc: setattr(doc.node["a"]["n"], "comment", "kept"), 1),
    ],
)
def test_repeated_reads_see_the_value_of_the_last_edit(edit, value):
    # Repeated reads of a scalar are answered from what the first one found
    # until the document is edited in any way.
    doc = load("s: &x shared\na: {n: 1}\n")
    assert doc["a"]["n"] == 1 and doc["a"]["n"] == 1
    edit(doc)
    assert doc["a"]["n"] == value and doc["a"]["n"] == value and type(doc["a"]["n"]) is type(value)


def test_handles_keep_their_document_alive():
    view = load(CONFIG)["server"]
    node = load(CONFIG).node["items"][0]
    gc.collect()
    assert view["port"] == 8080 and node.value == 1
    view["port"] = 2
    assert view.to_dict() == {"host": "a", "port": 2}


def test_alias_reads_mean_the_latest_definition():
    doc = load("a: &x 1\nb: *x\nc: &x {k: 2}\nd: *x\n")
    assert doc["b"] == 1 and doc["d"]["k"] == 2
    assert doc.node["b"].value == 1 and doc.node["d"]["k"].value == 2
    assert doc.walk() == [(("a",), 1), (("b",), 1), (("c", "k"), 2), (("d",), {"k": 2})]
    assert doc.node["b"].target.line == 1 and doc.node["d"].target.line == 3
    assert [n.line for n in doc.node["a"].aliases] == [2]
    assert doc.anchors["x"].line == 3


# An anchor in a value that a repeated key shadows: reads through the alias
# agree with to_dict, and an edit through it changes the anchored text.
@pytest.mark.parametrize(
    "text, alias, key, edited",
    [
        ("a: &A1 {p: 1}\na: 2\nc: *A1\n", "c", "p", "a: &A1 {p: 5}\na: 2\nc: *A1\n"),
        ("m:\n  a: &A [0, 1]\n  a: 2\nc: *A\n", "c", 1, "m:\n  a: &A [0, 5]\n  a: 2\nc: *A\n"),
        ("a: {x: 0}\na: {x: &A {p: 1}}\na: 3\nc: *A\n", "c", "p", "a: {x: 0}\na: {x: &A {p: 5}}\na: 3\nc: *A\n"),
    ],
)
def test_alias_reads_into_a_value_a_repeated_key_shadows(text, alias, key, edited):
    doc = load(text)
    expected = doc.to_dict()[alias][key]
    assert doc[alias][key] == expected
    assert doc.node[alias][key].value == expected
    assert doc.node[alias].target.value == doc.to_dict()[alias]
    doc[alias][key] = 5
    assert doc.to_yaml().decode() == edited
    assert doc.to_dict() == quendrile.loads(edited)


# -- node handles ----------------------------------------------------------


def test_node_metadata():
    doc = load("port: 8080  # p\nflow: {a: ~}\nempty:\nref: &r x\nalias: *r\n")
    port = doc.node["port"]
    assert (port.line, port.column, port.offset, port.end_offset, port.range()) == (1, 7, 6, 10, (1, 7, 1, 11))
    assert (port.style, port.tag, port.value, port.file, repr(port)) == ("plain", None, 8080, None, "QuendrileNode(scalar)")
    assert (doc.node.style, repr(doc.node)) == ("block", "QuendrileNode(mapping)")
    assert [doc.node[k].style for k in ("flow", "empty", "alias")] == ["flow", "null", "alias"]
    assert doc.node["flow"]["a"].style == "plain"
    assert ("1" in load("1: x\n").node, 1 in load("1: x\n").node) == (True, False)
    assert load("1: x\n").node["1"].value == "x"
    with pytest.raises(KeyError):
        load("1: x\n").node[1]
    assert doc.locate(["port"]).column == 7 and doc.locate(("nope",)) is None and doc.locate([]).line == 1
    with pytest.raises(TypeError, match="locate\\(\\) takes a sequence of str/int path segments, not a str"):
        doc.locate("port")
    with pytest.raises(TypeError, match="mapping keys must be str or int"):
        doc.locate([1.5])


def test_source_tags():
    doc = load("a: !secret db\nb: !!str x\nc: !mytag y\n")
    a, b, c = (doc.node[k] for k in "abc")
    assert (a.tag, a.source_tag, a.source_target, a.is_secret, a.is_include) == ("!secret", "!secret", None, True, False)
    assert (b.tag, b.source_tag) == ("!!str", None)
    assert (c.source_tag, c.is_env_var) == ("!mytag", False)


def test_value_setter():
    doc = load("a: &x 1  # keep\nb: *x\n")
    node = doc.node["a"]
    node.value = {"k": [1, 2]}
    assert (node.anchor, node.comment, node.range()) == ("x", "keep", (1, 1, 1, 1))
    assert doc.to_dict()["b"] == {"k": [1, 2]}
    with pytest.raises(TypeError, match="cannot convert"):
        node.value = object()
    with pytest.raises(AttributeError, match="property has no deleter"):
        del node.value
    doc.node["b"].value = None
    assert (doc.node["b"].style, doc.node["b"].is_alias) == ("null", False)


def test_empty_document_node_is_stale():
    doc = load("")
    assert repr(doc.node) == "QuendrileNode(<stale>)" and doc.anchors == {} and doc.locate([]) is None
    with pytest.raises(KeyError, match="stale node"):
        doc.node.value


# -- anchors and aliases ---------------------------------------------------


@pytest.mark.parametrize(
    "name, message",
    [
        ("", "anchor name cannot be empty"),
        ("a b", "invalid anchor name \"a b\": cannot contain whitespace, line breaks, or flow indicators \\(found ' '\\)"),
        ("a\tb", r"invalid anchor name \"a\\tb\".*\(found '\\t'\)"),
        ("x,", r"\(found ','\)"),
        ("a\x00", r"\(found '\\0'\)"),
        ("a\x07", r"\(found '\\u\{7\}'\)"),
        ("x", "anchor name 'x' is already used by another node"),
    ],
)
def test_anchor_names_refused(name, message):
    doc = load("a: &x 1\nb: 2\n")
    with pytest.raises(ValueError, match=message):
        doc.node["b"].anchor = name
    assert doc.to_yaml() == b"a: &x 1\nb: 2\n"


def test_anchor_edits():
    doc = load("a: &x 1\nb: 2\nc: *x\n")
    doc.node["b"].anchor = "y:#é"
    doc.node["a"].anchor = "x"
    with pytest.raises(TypeError, match="name"):
        doc.node["b"].anchor = 1
    with pytest.raises(ValueError, match="anchor '&x', still referenced by an alias"):
        doc.node["a"].anchor = None  # *x would name nothing
    with pytest.raises(ValueError, match="alias node"):
        doc.node["c"].anchor = "z"
    assert quendrile.loads(doc.to_yaml()) == {"a": 1, "b": 2, "c": 1}


@pytest.mark.parametrize(
    "text, path, name, message",
    [
        ("a: &x 1\nb: 2\n", ["a"], "x", "anchor '&x' contains the alias that would reference it, which is a cycle"),
        ("a: &x {k: 1}\n", ["a", "k"], "x", "cycle"),
        ("a: 1\nb: &x 2\n", ["a"], "x", "anchor '&x' must be defined before the alias that references it"),
        ("a: 1\n", ["a"], "x", "no anchor '&x' is defined in this document"),
        ("&k a: 1\n", ["a"], "k", "must be defined before"),
        ("- &y 1\n- 2\n", [], "y", "must be defined before"),
    ],
)
def test_make_alias_refusals(text, path, name, message):
    doc = load(text)
    with pytest.raises(ValueError, match=message):
        doc.locate(path).make_alias(name)
    assert doc.to_yaml() == text.encode()


def test_make_alias_and_detach():
    doc = load("a: &x {k: 1, m: &y 2}\nb: !!str 3\nc: *y\n")
    node = doc.node["b"]
    node.make_alias("x")
    assert (node.is_alias, node.tag, node.anchor, node.style, node.value) == (True, None, None, "alias", {"k": 1, "m": 2})
    assert node.target.line == 1
    copy = node.detach()
    assert (copy.is_alias, copy.anchor, copy.value) == (False, None, {"k": 1, "m": 2})
    doc["b"]["k"] = 5
    assert doc["a"]["k"] == 1
    with pytest.raises(TypeError, match="detach\\(\\) is only valid on an alias node"):
        copy.detach()
    assert quendrile.loads(doc.to_yaml()) == {"a": {"k": 1, "m": 2}, "b": {"k": 5, "m": 2}, "c": 2}


def test_make_alias_with_repeated_keys_is_never_forward():
    doc = load("a: 1\nb: &x 2\na: 3\n")
    doc.node["a"].make_alias("x")  # the path reaches the last a, after the anchor
    assert quendrile.loads(doc.to_yaml()) == {"a": 2, "b": 2}
    doc = load("a: 1\nb: &x 2\nb: 3\n")
    with pytest.raises(ValueError, match="must be defined before"):
        load("a: 1\na: 2\nb: &x 3\n").node["a"].make_alias("x")


def test_deletion_guard_sees_an_alias_made_in_a_text_that_had_none():
    doc = load("a: &x 1\nb: 2\n")  # no '*': known to hold no alias when loaded
    doc.node["b"].make_alias("x")
    with pytest.raises(ValueError, match="still referenced by an alias"):
        del doc["a"]
    assert quendrile.loads(doc.to_yaml()) == {"a": 1, "b": 1}


def test_deletion_guard_is_per_document_and_ordered():
    doc = load("a: &x 1\nb: *x\n")
    with pytest.raises(ValueError, match="deleting this node would remove anchor '&x', still referenced by an alias '\\*x' elsewhere"):
        del doc["a"]
    assert doc.to_yaml() == b"a: &x 1\nb: *x\n"
    # a later definition does not save an earlier alias
    doc = load("a: &x 1\nb: *x\nc: &x 2\n")
    with pytest.raises(ValueError, match="'&x'"):
        del doc["a"]
    # nor does one in another document
    doc = load("a: &x 1\nb: *x\n---\nc: &x 2\n")
    with pytest.raises(ValueError, match="'&x'"):
        del doc[0]["a"]
    doc = load("a: &x 1\nc: &x 2\nb: *x\n")
    del doc["a"]
    assert quendrile.loads(doc.to_yaml()) == {"c": 2, "b": 2}
    # the guard also stands before assignments over an anchored subtree
    doc = load("a: {k: &x 1}\nb: *x\n")
    with pytest.raises(ValueError, match="this edit would remove anchor '&x'"):
        doc["a"] = 2
    doc["a"]["k"] = 3  # the replaced node's own anchor stays
    assert quendrile.loads(doc.to_yaml()) == {"a": {"k": 3}, "b": 3}


# -- comments --------------------------------------------------------------


def test_comment_properties():
    text = "# head\na: 1  # one\n# before b\n# second line\nb:  # pool\n  c: 2\n  d: 3\n  # foot\n"
    doc = load(text)
    assert (doc.node.comment_before, doc.node["a"].comment_before) == ("head", "head")
    assert doc.node["a"].comment == "one"
    assert doc.node["b"].comment_before == "before b\nsecond line"
    assert (doc.node["b"].comment, doc.node["b"].comment_after) == ("pool", "foot")
    doc.node["a"].comment = "uno"
    doc.node["b"].comment_before = None
    doc.node["b"]["d"].comment_before = "on d\nagain"
    doc.node["b"].comment_after = ""
    out = doc.to_yaml().decode()
    assert "a: 1 # uno\n" in out and "before b" not in out and "  # on d\n  # again\n  d: 3\n" in out
    assert quendrile.loads(out) == quendrile.loads(text)


@pytest.mark.parametrize(
    "prop, value, error, message",
    [
        ("comment", "a\nb", ValueError, "an inline comment cannot contain a line break"),
        ("comment_before", "a\u2028b", ValueError, "a comment cannot contain NEL, LS, or PS line breaks"),
        ("comment_before", "bell\x07", ValueError, "control character U\\+0007"),
        ("comment", "\x7f", ValueError, "control character"),
        ("comment_after", "x", ValueError, "comment_after is only supported on a block mapping"),
        ("comment", 5, TypeError, "text"),
    ],
)
def test_comment_errors(prop, value, error, message):
    doc = load("a: 1\nb: {c: 2}\n")
    with pytest.raises(error, match=message):
        setattr(doc.node["b"], prop, value)
    assert doc.to_yaml() == b"a: 1\nb: {c: 2}\n"
    with pytest.raises(AttributeError, match="property has no deleter"):
        delattr(doc.node["b"], prop)


def test_inline_comment_error_comes_before_staleness():
    doc = load("a: 1\n")
    node = doc.node["a"]
    del doc["a"]
    with pytest.raises(ValueError, match="line break"):
        node.comment = "a\nb"
    with pytest.raises(KeyError, match="stale node"):
        node.comment = "ok"


# -- borrows ---------------------------------------------------------------


def test_code_an_assigned_value_runs_comes_before_the_edit():
    # The value is converted before the edit takes the document: code it runs
    # may read the document, and its own edits are made before the assignment.
    doc = load("a: 1\n")

    class Big(int):
        def __str__(self):
            return str(doc["a"] * 10)

    doc["a"] = Big(2**70)
    assert doc.to_yaml() == b"a: 10\n"
    view = load("a: {b: 1}\n")["a"]

    class EditsView:
        def __repr__(self):
            view["b"] = 2
            return "never"

    with pytest.raises(TypeError, match="cannot convert never"):
        view["b"] = [EditsView()]
    assert view.to_dict() == {"b": 2}


KEYED = "a: {b: 1}\nc: 2\nl: [1, 2]\n"
# a key of the document's own -> its repr, its type's name
OWN_KEYS = {
    "view": (lambda d: d["a"], "QuendrileDocumentView(mapping)", "quendrile.QuendrileDocumentView"),
    "node": (lambda d: d.node["c"], "QuendrileNode(scalar)", "quendrile.QuendrileNode"),
    "document": (lambda d: d, "QuendrileDocument(documents=1)", "quendrile.QuendrileDocument"),
}


@pytest.mark.parametrize("make_key, shown, type_name", OWN_KEYS.values(), ids=OWN_KEYS.keys())
def test_a_handle_of_the_document_as_a_key_is_refused_as_other_unusable_keys(make_key, shown, type_name):
    # The key is converted before the edit takes the document, as the value
    # is; a handle or document as the key itself is no key.
    doc = load(KEYED)
    key = make_key(doc)
    for container in (doc, doc["a"]):
        with pytest.raises(TypeError) as caught:
            container[key] = 1
        assert str(caught.value) == f"cannot convert {shown} to a YAML node"
        with pytest.raises(KeyError):
            container[key]
        with pytest.raises(KeyError):
            del container[key]
        assert key not in container
        assert container.get(key, "default") == "default"
    with pytest.raises(TypeError) as caught:
        doc["l"][key] = 1
    assert str(caught.value) == f"'{type_name}' object cannot be interpreted as an integer"
    with pytest.raises(TypeError, match="mapping keys must be str or int"):
        doc.node[key]
    assert key not in doc["l"] and key not in doc.node
    assert doc.to_yaml() == KEYED.encode()


def test_keys_are_converted_before_the_edit():
    doc = load(KEYED)

    class ReadsDocument:
        def __repr__(self):
            return f"a key beside {doc['c']}"

    with pytest.raises(TypeError) as caught:
        doc[ReadsDocument()] = 1
    assert str(caught.value) == "cannot convert a key beside 2 to a YAML node"
    # A handle inside a list key is copied as its value, as inside a value.
    doc[[doc["a"]]] = 1
    doc["a"][[doc.node["c"]]] = 3
    assert doc.to_yaml() == b"a: {b: 1, [2]: 3}\nc: 2\nl: [1, 2]\n?\n  - b: 1\n: 1\n"
