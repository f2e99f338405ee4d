"""Comments set through node handles are written, and written as comment
lines only; a parent the writer must write again keeps the loaded text of
everything in it that did not change."""

import os

import pytest

import quendrile
from test_roundtrip_fidelity_fixtures import delete_item, set_item

RT = quendrile.OPT_ROUND_TRIP


def node_at(document, path):
    node = document.node
    for step in path:
        node = node[step]
    return node


def set_comment(attribute, *path, text):
    def edit(document):
        setattr(node_at(document, path), attribute, text)

    return edit


def before(*path, text):
    return set_comment("comment_before", *path, text=text)


def after(*path, text):
    return set_comment("comment_after", *path, text=text)


def inline(*path, text):
    return set_comment("comment", *path, text=text)


def replace(*path, value):
    return set_comment("value", *path, text=value)


def set_anchor(*path, name):
    return set_comment("anchor", *path, text=name)


def both(*edits):
    def edit(document):
        for one in edits:
            one(document)

    return edit


def delete_present(*path):
    """Deletes the entry where it is still there: the edit may run again on
    the saved text."""
    *path, key = path

    def edit(document):
        target = document
        for step in path:
            target = target[step]
        if key in target:
            del target[key]

    return edit


def comment_texts(document):
    """Every comment line the tree holds, through the handles."""
    texts = []

    def visit(node):
        for attribute in ("comment", "comment_before", "comment_after"):
            text = getattr(node, attribute)
            if text:
                texts.extend(text.split("\n"))
        value = node.value
        if isinstance(value, dict):
            for key in value:
                visit(node[key])
        elif isinstance(value, list):
            for index in range(len(value)):
                visit(node[index])

    visit(document.node)
    return texts


def written(text, edit):
    document = quendrile.loads(text, option=RT)
    edit(document)
    out = document.to_yaml().decode()
    assert quendrile.loads(out, option=RT).to_dict() == document.to_dict()
    # Every comment of the tree appears in the text.
    assert all(comment in out for comment in comment_texts(document))
    return out


# (source, edit, the written text)
COMMENT_EDITS = [
    # A root without head comments: through its first key, or itself.
    ("a: 1\nb: [ 2 ]\n", before("a", text="note"), "# note\na: 1\nb: [ 2 ]\n"),
    ("a: 1\nb: [ 2 ]\n", before(text="note"), "# note\na: 1\nb: [ 2 ]\n"),
    ("m:\n  a: 1\n  b: 2\n", before("m", text="n"), "# n\nm:\n  a: 1\n  b: 2\n"),
    ("---\na: 1\n", before(text="h"), "---\n# h\na: 1\n"),
    # Head lines above the marker stay as they stand while the lines set
    # begin with them: the others are written below the marker. Lines set
    # otherwise replace them there (one for one, the blank lines between
    # kept, where there are as many), any more below the marker.
    ("# a\n\n# b\n---\nk: 1\n", after(text="foot"), "# a\n\n# b\n---\nk: 1\n# foot\n"),
    ("# a\n\n# b\n---\nk: 1\n", before("k", text="new"), "# new\n---\nk: 1\n"),
    ("# a\n\n# b\n---\nk: 1\n", before(text=None), "---\nk: 1\n"),
    ("# a\n\n# b\n---\n# c\nk: 1\n", before(text="x\ny\nz"), "# x\n\n# y\n---\n# z\nk: 1\n"),
    ("# a\n%YAML 1.2\n# b\n---\nk: 1\n", before(text="new"), "# new\n%YAML 1.2\n---\nk: 1\n"),
    ("# a\n\n# b\n---\nk: 1\n", before(text="a\nb\nnew"), "# a\n\n# b\n---\n# new\nk: 1\n"),
    ("# a\n%YAML 1.2\n# b\n---\n# c\nk: 1\n", before("k", text="a\nb\nX"),
     "# a\n%YAML 1.2\n# b\n---\n# X\nk: 1\n"),
    # A marker line's comment is the head line after those above it: the
    # next line set stands there, and with none left it goes.
    ("--- # m\nk: 1\n", before(text="n"), "--- # n\nk: 1\n"),
    # Above the first root stand the markers of the empty documents that
    # loads drops, and its head lines among them.
    ("# z\n---\n# a\n---\nx\n", before(text="new"), "# new\n---\n---\nx\n"),
    ("--- # m\nk: 1\n", before(text="m\nn"), "--- # m\n# n\nk: 1\n"),
    ("# a\n--- # m\nk: 1\n", before(text="new"), "# new\n---\nk: 1\n"),
    ("# a\n--- # m\nk: 1\n", before(text=None), "---\nk: 1\n"),
    ("# a\n--- # m\nk: 1\n", before(text="new\nm"), "# new\n--- # m\nk: 1\n"),
    ("# a\n\n# b\n--- # m\n# c\nk: 1\n", before(text="x\ny\nz"), "# x\n\n# y\n--- # z\nk: 1\n"),
    ("%YAML 1.2\n# a\n--- # m\nk: 1\n", before(text="a\nn"), "%YAML 1.2\n# a\n--- # n\nk: 1\n"),
    ("# a\n--- # m\nk: 1\n", both(before(text="a"), set_anchor(name="r")), "# a\n---\n&r\nk: 1\n"),
    ("# a\n--- # m\nk: 1\n", both(before(text="a\nm\nz"), set_anchor(name="r")), "# a\n--- # m\n# z\n&r\nk: 1\n"),
    # Root feet, whatever the root.
    ("x\n", after(text="foot"), "x\n# foot\n"),
    ("{a: 1}\n", after(text="foot"), "{a: 1}\n# foot\n"),
    ("---\nx\n", after(text="foot"), "---\nx\n# foot\n"),
    ("a: 1", after(text="f"), "a: 1\n# f\n"),
    ("a: 1\n---\nb: 2\n", after(text="end"), "a: 1\n# end\n---\nb: 2\n"),
    # Head lines of a later entry, an item, in 4-space and CR LF texts.
    ('a: [ 1 ]\n## old\nb: "x"  # keep\nc: 3\n', before("c", text="n"),
     'a: [ 1 ]\n## old\nb: "x"  # keep\n# n\nc: 3\n'),
    ("a:\n    b: [ 1 ]\n    c: 3\n", before("a", "c", text="n"), "a:\n    b: [ 1 ]\n    # n\n    c: 3\n"),
    ('l:\n - a\n## c\n - b\n - [ 1 ]\n - "q"  # z\n', before("l", 2, text="x"),
     'l:\n - a\n## c\n - b\n # x\n - [ 1 ]\n - "q"  # z\n'),
    ("a: 1\r\nb: 2\r\n", before("b", text="x"), "a: 1\r\n# x\r\nb: 2\r\n"),
    # Only the lines that differ change; a cleared head goes.
    ("# one\n\n# two\na: 1\n", before(text="one\nTWO"), "# one\n\n# TWO\na: 1\n"),
    ("a: 1\n# drop\nb: 2\n", before("b", text=None), "a: 1\nb: 2\n"),
    # Feet of a nested collection, before later content and at the end.
    ("a:\n    b: [ 1 ]\n    c: 3\nz: 1\n", after("a", text="n"), "a:\n    b: [ 1 ]\n    c: 3\n    # n\nz: 1\n"),
    ("a:\n  - 1\n  - 2\n# end\n", after("a", text="inner"), "a:\n  - 1\n  - 2\n  # inner\n# end\n"),
    ("a:\n  - 1\n  - 2\n# end\n", after(text=None), "a:\n  - 1\n  - 2\n"),
    ("- a: 1\n  b: 2\n", after(0, text="n"), "- a: 1\n  b: 2\n  # n\n"),
    # Feet of a collection that alternate with the root's change among
    # their own lines; the root's stay where they stand.
    ("k:\n  - a\n  # f1\n# r1\n\n  # f2\n# r2\n", after("k", text="f1\nf2\nnew"),
     "k:\n  - a\n  # f1\n# r1\n\n  # f2\n  # new\n# r2\n"),
    ("k:\n  - a\n  # f1\n# r1\n\n  # f2\n# r2\n", after("k", text="x"), "k:\n  - a\n  # x\n# r1\n\n# r2\n"),
    # The comment on a node's line.
    ("a: 1   # old\nb: [ 1 ]\n", inline("a", text="new"), "a: 1 # new\nb: [ 1 ]\n"),
    ("k: # old\n  - 1\n", inline("k", text="new"), "k: # new\n  - 1\n"),
    ("a: |  # old\n  x\nb: 1\n", inline("a", text="c"), "a: | # c\n  x\nb: 1\n"),
    # A value that kept both the comment on its key's line and its own has
    # the first below the key once its own is cleared, not twice.
    ("k: # a\n  x # b\nj: 1\n", inline("k", text=None), "k:\n  # a\n  x\nj: 1\n"),
    ("m:\n  k: # a\n    x # b\n", inline("m", "k", text=None), "m:\n  k:\n    # a\n    x\n"),
    # The comment on a root's properties line is a head line, as a marker's
    # is: a head set replaces it there.
    ("&a # c\nk: 1\n", before(text="x"), "&a # x\nk: 1\n"),
    ("&a # c\nk: 1\n", before(text=None), "&a\nk: 1\n"),
    ("# h\n!!map # c\n# d\nk: 1\n", before(text="x\ny\nz"), "# x\n!!map # y\n# z\nk: 1\n"),
    ("# h\n&a\n- 1\n", before(text="x"), "# x\n&a\n- 1\n"),
    ("--- # m\n&a # c\nk: 1\n", before(text="x"), "--- # x\n&a\nk: 1\n"),
    # A flow entry's comment changes with its collection's text.
    ("a: [1, # one\n  2]\n", inline("a", 0, text=None), "a: [1, 2]\n"),
    # An item's head stands above its dash: emptied, it is written as
    # nothing, as one with a loaded head is.
    ("s:\n- v\n- w\n", both(before("s", 0, text="h"), replace("s", 0, value=None)), "s:\n# h\n-\n- w\n"),
    # A comment on an empty value follows its colon or dash.
    ("k:\nb: 1\n", inline("k", text="note"), "k: # note\nb: 1\n"),
    ("- a\n-\n", inline(1, text="n"), "- a\n- # n\n"),
    ("k: 1  # c\nb: 2\n", set_item("k", None), "k:  # c\nb: 2\n"),
    # The comment lines below an empty value with properties head the next
    # node, as they do below one without: a head set there replaces them.
    ("k: !t\n# n\nj: 1\n", before("j", text=None), "k: !t\nj: 1\n"),
    ("&a\n# n\n", after(text="x"), "&a\n# x\n"),
    ("k: &x\n# n\nb:\n- 1\n-\n", both(before("b", 1, text="h"), before("b", text="")), "k: &x\n#\nb:\n- 1\n# h\n-\n"),
    ("k: !t\n# n\nb:\n- >\n-\n", both(before("b", 1, text="h"), before("b", text="")),
     "k: !t\n#\nb:\n- >\n# h\n-\n"),
    # Those between a key and its block sequence's first dash head the
    # first item, and go with it.
    ("k:\n  # h\n  - a\n  - b\n", before("k", 0, text="x"), "k:\n  # x\n  - a\n  - b\n"),
    ("k: # c\n# h\n- a\n", before("k", 0, text=None), "k: # c\n- a\n"),
    ("k:\n  # h\n  - a\n  - b\nj: 1\n", delete_item("k", 0), "k:\n  - b\nj: 1\n"),
    # ... and stays there, as far from it, when a collection takes its place.
    ("a: # c\n", set_item("a", {"b": 1}), "a: # c\n  b: 1\n"),
    ("-    # c\n", set_item(0, {"b": 1}), "-    # c\n  b: 1\n"),
    # A foot set on a collection then emptied stays below it when the
    # document is written whole (a foot set on the root of a text without a
    # final line break) as where the entry alone is written.
    ("k:\n- v\nj: |\n  t", both(after(text=""), after("k", text="f"), delete_item("k", 0)), "k: []\n  # f\nj: |-\n  t\n#\n"),
    ("- - v\n- |\n  t", both(after(text=""), after(0, text="f"), delete_item(0, 0)), "- []\n  # f\n- |-\n  t\n#\n"),
    ("k:\n- v\n", both(after(text=""), after("k", text="f"), delete_item("k", 0)), "k: []\n# f\n#\n"),
    # The comment after an empty value that ends the document is read as its
    # foot: cleared or replaced there, it goes from that line; held by the
    # value as its own comment, it stays.
    ("a: 1\nk:  # c\n", after(text=None), "a: 1\nk:\n"),
    ("a: 1\nk:  # c\n", after(text="x"), "a: 1\nk:\n# x\n"),
    ("a: 1\nk: v  # c\n", both(set_item("k", None), after(text=None)), "a: 1\nk:  # c\n"),
    # ... and it stays there when the document or its root is written again,
    # after the line as loaded.
    ("zz:\n- v\na: 1\nk:  # c\n", both(set_item("zz", 0, [None]), after("zz", 0, text="")),
     "zz:\n-\n  -\n  #\na: 1\nk:  # c\n"),
    ("zz:\n- v\na:\n  k:  # c\n", both(set_item("zz", 0, [None]), after("zz", 0, text="")),
     "zz:\n-\n  -\n  #\na:\n  k:  # c\n"),
    # Elsewhere it is the next node's first head line: it stays on that line
    # when the document is written whole, and a head set there replaces it,
    # or keeps it where the lines set begin with it.
    ("# f\ntop2:  # c3\ntop5:\n- v8\n- v11\n", both(set_item("top5", 1, [None]), after("top5", 1, text="")),
     "# f\ntop2:  # c3\ntop5:\n- v8\n-\n  -\n  #\n"),
    ("a: 1\nk:  # c\n# d\nj: 1\n", before("j", text=None), "a: 1\nk:\nj: 1\n"),
    # A value written after that indicator would take it as its own: it goes
    # on a line of its own below, or, the value's own on the first line and
    # cleared, it goes.
    ("a: 1\nk:  # c\nj: 1\n", set_item("k", "x"), "a: 1\nk: x\n# c\nj: 1\n"),
    ("a:\n  k:  # c\n", set_item("a", "k", "x"), "a:\n  k: x\n  # c\n"),
    ("k:  # c\nj: 1\n", both(set_item("k", "x"), inline("k", text=None)), "k: x\nj: 1\n"),
    ("a: 1\nk:  # c\nj: 1\n", set_item("k", [1]), "a: 1\nk:\n- 1\n# c\nj: 1\n"),
    # Written whole below a line that changed, it takes a line of its own
    # above the other head lines, which keep theirs and the blank lines.
    ("a:\n  k:  # c\n# d\n\nj: 1\n", both(set_item("a", "k", [None]), after("a", "k", text="")),
     "a:\n  k:\n  -\n  #\n# c\n# d\n\nj: 1\n"),
    # Not at the end of the last document it is no foot: a foot set above
    # it, or an edit of the document before another, leaves it.
    ("a:\n  k:  # c\nb: 1\n", after("a", text="x"), "a:\n  k:  # c\n  # x\nb: 1\n"),
    ("# h\na: 1\nk:  # c\n---\nb: 1\n", before(text=None), "a: 1\nk:  # c\n---\nb: 1\n"),
    ("a: 1\nk:  # c\n# d\nj: 1\n", before("j", text="c\nx"), "a: 1\nk:  # c\n# x\nj: 1\n"),
    ("a: 1\nt:  # c\nl:\n- v\n", both(set_item("l", 0, [None]), after("l", 0, text=""), before("l", text="c\nx")),
     "a: 1\nt:  # c\n# x\nl:\n-\n  -\n  #\n"),
    # The comment after a value's properties on its key's or dash's line
    # keeps its spacing when the entry is written again.
    ("a:\n  k: v\nb:\n  c: &x  # n\n    d: 1\n", both(replace("a", value=[None]), after("a", text="")),
     "a:\n-\n#\nb:\n  c: &x  # n\n    d: 1\n"),
    ("a:\n  k: v\nb:\n  c: !t   # n\n  - 1\n", both(replace("a", value=[None]), after("a", text="")),
     "a:\n-\n#\nb:\n  c: !t   # n\n  - 1\n"),
    # A flow collection written one entry per line has its comment on its
    # key's or dash's line: after the closing bracket it would read as the
    # next node's.
    ("b: [x, y]  # c\nz: 1\n", before("b", 1, text="h"), "b:   # c\n  [\n    x,\n    # h\n    y\n  ]\nz: 1\n"),
    ("- {p: x, q: y}  # c\n", before(0, "q", text="h"), "-   # c\n  {\n    p: x,\n    # h\n    q: y\n  }\n"),
    # A byte order mark before the head line replaced stays first.
    ("\ufeff# h\nb: 1\n", before(text="n"), "\ufeff# n\nb: 1\n"),
    # A marker after a byte order mark below head lines: a document written
    # whole keeps them above it.
    ("# f\n\ufeff---\nk: |\n  t\n", after(text=""), "# f\n\ufeff---\nk: |\n  t\n#\n"),
    # The comment on the marker of an empty document that loads drops above
    # the first root is one of its head lines: replaced in its place.
    ("--- # m\n---\nk: 1\n", before(text="h"), "--- # h\n---\nk: 1\n"),
    ("# z\n--- # m\n---\nk: 1\n", before(text="m\nh"), "# m\n--- # h\n---\nk: 1\n"),
    ("--- # m\n# c\n---\nk: 1\n", before(text=None), "---\n---\nk: 1\n"),
    ("--- # m\n---\n--- # n\nk: 1\n", before(text="z\nm\nh"), "--- # z\n---\n--- # m\n# h\nk: 1\n"),
]


@pytest.mark.parametrize("text, edit, expected", COMMENT_EDITS)
def test_comment_edits_write_comment_lines(text, edit, expected):
    assert written(text, edit) == expected


# Loaded head lines read back on the node whose head they are, and a head
# set there writes where a reload reads it: (text, path, head, written
# after setting "new").
LOADED_HEADS = [
    # Below an empty value with properties, the next entry's or item's.
    ("k: &a\n# n\nj: 1\n", ("j",), "n", "k: &a\n# new\nj: 1\n"),
    ("m:\n  k: !t\n\n  # n\n  j: 1\n", ("m", "j"), "n", "m:\n  k: !t\n\n  # new\n  j: 1\n"),
    ("- &a\n# n\n- b\n", (1,), "n", "- &a\n# new\n- b\n"),
    # Between a key and its block sequence, the first item's.
    ("k:\n  # h\n  - a\n", ("k", 0), "h", "k:\n  # new\n  - a\n"),
    ("k:\n# h\n- a\n- b\n", ("k", 0), "h", "k:\n# new\n- a\n- b\n"),
    ("k: &s # c\n  # h\n  - a\n", ("k", 0), "h", "k: &s # c\n  # new\n  - a\n"),
    # Below the comment on an item's dash line, its block sequence's first item's.
    ("-  # c\n  # h\n  - a\n", (0, 0), "h", "-  # c\n  # new\n  - a\n"),
    ("s:\n-  # c\n  # h\n  -\nj: 1\n", ("s", 0, 0), "h", "s:\n-  # c\n  # new\n  -\nj: 1\n"),
    # After an empty value, the next node's, whatever the depth.
    ("a: 1\nk:  # c\nj: 1\n", ("j",), "c", "a: 1\nk:\n# new\nj: 1\n"),
    ("s:\n- a:\n    k:  # c\n- j\n", ("s", 1), "c", "s:\n- a:\n    k:\n# new\n- j\n"),
]


@pytest.mark.parametrize("text, path, head, expected", LOADED_HEADS)
def test_loaded_head_lines_read_back_where_they_are_written(text, path, head, expected):
    document = quendrile.loads(text, option=RT)
    assert node_at(document, path).comment_before == head
    assert document.to_yaml().decode() == text
    assert written(text, before(*path, text="new")) == expected
    assert node_at(quendrile.loads(expected, option=RT), path).comment_before == "new"


# (source, edit, path of a node, that node's comments once the written text
# is loaded again): each comment reads back where it was set, and the same
# edits on that text write it again unchanged.
READ_BACK = [
    ("b: [x, y]  # c\nz: 1\n", before("b", 1, text="h"), ("b",), ("c", None)),
    ("- [x, y]  # c\n- 1\n", before(0, 1, text="h"), (0,), ("c", None)),
    # Written over several lines for a comment inside an inner collection.
    ("b: [x, y]  # c\nz: 1\n", both(replace("b", 0, value=["v"]), inline("b", 0, 0, text="i")), ("b",), ("c", None)),
    ("- [x, y]  # c\n- 1\n", both(replace(0, 0, value=["v"]), inline(0, 0, 0, text="i")), (0,), ("c", None)),
    # The spacing of a comment after an entry's "," counts from the entry:
    # written again, the collection keeps it.
    ("b: [x, y]\n", both(inline("b", 0, text="c"), replace("b", 1, value=[None]), replace("b", 1, 0, value="z")),
     ("b", 0), ("c", None)),
    ("b: {p: x, q: y}\n", both(inline("b", "p", text=""), replace("b", "q", value=[None]),
                               replace("b", "q", 0, value="z")), ("b", "p"), ("", None)),
    # ... and after a flow collection from its last entry, past its bracket.
    ("k: [x, y]\n", both(replace("k", 0, value=None), inline("k", 0, text=""), replace("k", 0, value=[None])),
     ("k", 0), ("", None)),
    # ... and after an empty flow collection from its opening bracket.
    ("s:\n- v\n# h\n- w  # c\n- x\n", both(replace("s", 1, value={"a": None}), delete_present("s", 1, "a")),
     ("s", 1), ("c", "h")),
    ("&a # c\nk: 1\n", before(text="x\ny"), (), (None, "x\ny")),
    ("a: x # c\n", both(set_item("a", {"b": 1}), replace("a", value=None)), ("a",), ("c", None)),
    # A value below its key keeping a comment after it: the first head line
    # ends the key's line, and is replaced there.
    ("k: {f: 1}  # c\nj: 2\n", before("k", "f", text="two\nlines"), ("k", "f"), (None, "two\nlines")),
    ("k: # two\n  # lines\n  {f: 1}  # c\nj: 2\n", before("k", "f", text="x"), ("k", "f"), (None, "x")),
    ("k: # two\n  # lines\n  {f: 1}  # c\nj: 2\n", before("k", "f", text=None), ("k", "f"), (None, None)),
    # A head set below an empty value's comment, which was its first line.
    ("a: 1\nk:  # c\nj: 1\n", before("j", text="h"), ("j",), (None, "h")),
]


# A value replaced keeps the comments around the old one, as the node in
# memory reads them and a reload of the text written does: (text, edit,
# path, text written, (comment, comment_before) of the node). A block
# scalar's header comment stays on a value of another kind; a root that
# becomes a block collection holds its comment as its last head line.
REPLACED_COMMENTS = [
    ("k: |  # c\n  t\nj: 1\n", set_item("k", []), ("k",), "k: []  # c\nj: 1\n", ("c", None)),
    ("k: |  # c\n  t\nj: 1\n", both(set_item("k", []), inline("k", text=None)), ("k",), "k: []\nj: 1\n", (None, None)),
    ("k: >\t# c\n  t\n", set_item("k", 5), ("k",), "k: 5 # c\n", ("c", None)),
    ("k: |  # c\n  t\n", set_item("k", "x\n"), ("k",), "k: |  # c\n  x\n", (None, None)),
    # Cleared before the value changed, it stays cleared.
    ("k: |  # c\n  t\n", both(inline("k", text=None), set_item("k", "--- a")), ("k",), "k: |-\n  --- a\n", (None, None)),
    ("k: |  # c\n  t\n", both(inline("k", text=None), set_item("k", 5)), ("k",), "k: 5\n", (None, None)),
    ("# h\nx # c\n", replace(value={"a": 1}), (), "# h\n# c\na: 1\n", (None, "h\nc")),
    ("[1, 2]  # c\n", replace(value=[3, 4]), (), "# c\n- 3\n- 4\n", (None, "c")),
    ("|  # c\n  t\n", replace(value={"a": 1}), (), "# c\na: 1\n", (None, "c")),
    # ... and gives it back to its line when it stops being one.
    ("# h\nx # c\n", both(replace(value={"a": 1}), replace(value=5)), (), "# h\n5 # c\n", ("c", "h")),
    ("x # c\n", both(replace(value=[None]), replace(value=None)), (), "null # c\n", ("c", None)),
    ("x # c\n", both(replace(value=[1]), before(text="h"), replace(value=5)), (), "# h\n5\n", (None, "h")),
]


@pytest.mark.parametrize("text, edit, path, expected, comments", REPLACED_COMMENTS)
def test_replaced_values_keep_their_comments_as_read(text, edit, path, expected, comments):
    document = quendrile.loads(text, option=RT)
    edit(document)
    assert document.to_yaml().decode() == expected
    for read in (document, quendrile.loads(expected, option=RT)):
        node = node_at(read, path)
        assert (node.comment, node.comment_before) == comments


@pytest.mark.parametrize("text, edit, path, comments", READ_BACK)
def test_written_comments_read_back_on_their_node(text, edit, path, comments):
    out = written(text, edit)
    again = quendrile.loads(out, option=RT)
    node = node_at(again, path)
    assert (node.comment, node.comment_before) == comments
    edit(again)
    assert again.to_yaml().decode() == out


# A root block collection has no line of its own for a comment on its line:
# above it, or after its properties, that comment reads as its head. Setting
# one is refused before anything changes; clearing stays allowed.
@pytest.mark.parametrize("text, index", [
    ("a: 1\nb: 2\n", 0),
    ("- 1\n", 0),
    ("&a # c\nk: 1\n", 0),
    ("z: 0\n---\n!!map\nk: 1\n", 1),
])
def test_a_comment_on_a_root_block_collection_is_refused(text, index):
    stream = quendrile.loads(text, option=RT)
    documents = quendrile.loads_all(text, option=RT)
    for document in (stream if index == 0 else stream[index], documents[index]):
        with pytest.raises(ValueError, match="no line of its own.*set comment_before instead"):
            document.node.comment = "note"
        assert document.node.comment is None
        document.node.comment = None
    assert stream.to_yaml() == text.encode()
    assert b"".join(document.to_yaml() for document in documents) == text.encode()


# A head set on an entry after other edits replaces the head lines above it
# and stands above the entry, however the entry or the ones around it were
# edited before or after.
HEADS_AFTER_OTHER_EDITS = [
    # The entry above removed: the next one's loaded lines are the head a
    # mapping's first entry reads and replaces, in place where the removal
    # keeps them.
    ("a: 1\n# n\nb: 2\n", both(delete_item("a"), before("b", text="h")), "# h\nb: 2\n"),
    ("a: 1\n# n\nb: 2\n", both(delete_item("a"), before("b", text=None)), "b: 2\n"),
    ("# r\na: 1\n# n\nb: 2\n", both(delete_item("a"), before("b", text="r\nh")), "# r\n# h\nb: 2\n"),
    ("# r\na: 1\n# n\nb: 2\n", both(delete_item("a"), before(text="R")), "# R\nb: 2\n"),
    ("m:\n  a: 1\n  # n\n  b: 2\nz: 3\n", both(delete_item("m", "a"), before("m", "b", text="h")),
     "m:\n  # h\n  b: 2\nz: 3\n"),
    ("a: 1\n# n\nb: 2\nc: [1]\n   # deep\nd: 4\n", both(delete_item("a"), before("b", text="h")),
     "# h\nb: 2\nc: [1]\n   # deep\nd: 4\n"),
    # The first entry's value written anew as a block collection or from
    # one: the head stands above its key, not below the new value.
    ("b: s\nc: x\n", both(before("b", text="h"), set_item("b", [1])), "# h\nb:\n- 1\nc: x\n"),
    ("b: s\nc: x\n", both(set_item("b", [1]), before("b", text="h")), "# h\nb:\n- 1\nc: x\n"),
    ("b: s\nc: x\n", both(before("b", text="h"), replace("b", value={"k": 1})), "# h\nb:\n  k: 1\nc: x\n"),
    ("top1:\n- 1\ntop11: 2\n", both(replace("top1", value="y"), before("top1", text="n")), "# n\ntop1: y\ntop11: 2\n"),
    ("top41: s\ntop45: x\n", both(before(text="h"), replace("top41", value=[1, 2])),
     "# h\ntop41:\n- 1\n- 2\ntop45: x\n"),
    # A head cleared on an item whose value is replaced, in either order.
    ("- s\n# h\n- s\n", both(before(1, text=None), set_item(1, "y")), "- s\n- y\n"),
    ("- s\n# h\n- s\n", both(before(1, text=None), set_item(1, {"q": 1})), "- s\n- q: 1\n"),
    ("- s\n# h\n- s\n", both(set_item(1, {"q": 1}), before(1, text=None)), "- s\n- q: 1\n"),
    # An item whose value begins below its dash, alone on its line, has its
    # head above the dash: set, cleared and kept there.
    ("- a\n# h\n-\n  - 1\n", before(1, text="n"), "- a\n# n\n-\n  - 1\n"),
    ("- a\n# h\n-\n  - 1\n", before(1, text=None), "- a\n-\n  - 1\n"),
    ("l:\n  - a\n  # h\n  -\n    k: 1\n", before("l", 1, text="n"), "l:\n  - a\n  # n\n  -\n    k: 1\n"),
    ("- a\n# h\n\n-\n  - 1\n", set_item(1, [2]), "- a\n# h\n\n-\n  - 2\n"),
    # An empty item stands at its own dash, not below the one above.
    ("-\n-\n- v\n", before(1, text="n"), "-\n# n\n-\n- v\n"),
    ("k:\n  -\n  -\n  - v\n", before("k", 1, text="n"), "k:\n  -\n  # n\n  -\n  - v\n"),
    # A head cleared below a block of keep chomping: the entry keeps its
    # text; the empty lines below the head go with it, or they would join
    # that block's value.
    ("a: |+\n  t\n\n# p\nb:\n  k:  # c\nz: 1\n", before("b", text=None), "a: |+\n  t\n\nb:\n  k:  # c\nz: 1\n"),
    ("a: |+\n  t\n\n# p\nb:\n  k: &x  # c\n    - y\nz: 1\n", before("b", text=None),
     "a: |+\n  t\n\nb:\n  k: &x  # c\n    - y\nz: 1\n"),
    ("a: |+\n  t\n# p\n\nb:\n  k:  # c\nz: 1\n", before("b", text=None), "a: |+\n  t\nb:\n  k:  # c\nz: 1\n"),
    ("- |+\n  t\n\n# h1\n- k: 1\n# h2\n\n- s\n", both(delete_item(1), before(1, text=None)), "- |+\n  t\n\n- s\n"),
]


@pytest.mark.parametrize("text, edit, expected", HEADS_AFTER_OTHER_EDITS)
def test_heads_set_after_other_edits(text, edit, expected):
    assert written(text, edit) == expected


# A mapping's first entry reads the lines its key holds of its own (entries
# above it removed) after the mapping's, as the text written reads back.
def test_first_entry_reads_its_own_head_lines_after_a_removal():
    document = quendrile.loads(b"# r\na: 1\n# n\nb: 2\n", option=RT)
    del document["a"]
    assert document.node["b"].comment_before == "r\nn"
    assert document.node.comment_before == "r\nn"
    reloaded = quendrile.loads(document.to_yaml(), option=RT)
    assert reloaded.node["b"].comment_before == "r\nn"


# A property assigned the value it already has changes nothing: not even a
# text the writer would have to write again once the node is marked.
EQUAL_ASSIGNMENTS = [
    ("  a: 1\n", set_anchor(name=None)),
    ("&x\n  a: 1\n", set_anchor(name="x")),
    ("a: &y [1,  2]\n", set_anchor("a", name="y")),
    ("# a\n\n# b\n---\n  k: 1\n", before(text="a\nb")),
    ("# a\n\n# b\n---\n  k: 1\n", after(text=None)),
]


@pytest.mark.parametrize("text, edit", EQUAL_ASSIGNMENTS)
def test_equal_property_assignments_change_nothing(text, edit):
    assert written(text, edit) == text


# Edits after which the writer writes a parent again: what did not change in
# it keeps its loaded text, comments and indentation.
REWRITTEN_PARENTS = [
    ('- name: x\n  v: [ 1 ]\n  b:\n      - "a"   # c\n', delete_item(0, "name"), '- v: [ 1 ]\n  b:\n      - "a"   # c\n'),
    ("- name: x\n  desc: a long\n    plain text\n\n  ## note\n  v:    [ 1 ]   #x\n", delete_item(0, "name"),
     "- desc: a long\n    plain text\n\n  ## note\n  v:    [ 1 ]   #x\n"),
    ('- name: x\n  m:\n      a:   1\n      #x\n      b: "q"\n', delete_item(0, "name"),
     '- m:\n      a:   1\n      #x\n      b: "q"\n'),
]


@pytest.mark.parametrize("text, edit, expected", REWRITTEN_PARENTS)
def test_rewritten_parents_keep_loaded_text(text, edit, expected):
    assert written(text, edit) == expected


# A comment after the end of a value of several lines belongs to the node
# after it: replacing the value keeps it in the text, on a line of its own,
# where it reads back on that node (on the line of a value of one line it
# would be that value's).
COMMENT_AFTER_LINES = [
    ("a: [1,\n  2]  # keep me\nb: 1\n", set_item("a", [3]), "a:\n- 3\n# keep me\nb: 1\n", "b"),
    ('a: "x\n  y"  # keep me\nb: 1\n', set_item("a", 3), "a: 3\n# keep me\nb: 1\n", "b"),
    ("- [1,\n  2]  # keep me\n- 1\n", set_item(0, 5), "- 5\n# keep me\n- 1\n", 1),
    ("m:\n  a: [1,\n    2]  # keep me\nb: 1\n", set_item("m", "a", 3), "m:\n  a: 3\n  # keep me\nb: 1\n", "b"),
]


@pytest.mark.parametrize("text, edit, expected, next_node", COMMENT_AFTER_LINES)
def test_comments_after_replaced_values_stay(text, edit, expected, next_node):
    assert written(text, edit) == expected
    assert quendrile.loads(expected, option=RT).node[next_node].comment_before == "keep me"


def test_saved_root_comment_reaches_the_file(tmp_path):
    target = tmp_path / "values.yaml"
    target.write_text("a: 1\n")
    document = quendrile.loads(target.read_text(), option=RT)
    document.set_origin(str(target))
    document.node["a"].comment_before = "note"
    assert document.save() == [str(target)]
    assert target.read_text() == "# note\na: 1\n"



def test_comments_of_an_include_go_to_their_files(tmp_path):
    (tmp_path / "db.yaml").write_text("host: h\nport: 1\n")
    (tmp_path / "root.yaml").write_text("db: !include db.yaml   # the database\nname: api\n")
    document = quendrile.loads((tmp_path / "root.yaml").read_text(), option=RT | quendrile.OPT_INCLUDES,
                               include_dir=str(tmp_path), root_path=str(tmp_path / "root.yaml"))
    # Head lines above the directive are the root file's; the directive's
    # line keeps its comment.
    document.node["db"].comment_before = "head"
    assert document.to_yaml() == b"# head\ndb: !include db.yaml   # the database\nname: api\n"
    # The feet of the included mapping end its file.
    document.node["db"].comment_after = "end"
    assert quendrile.dump_includes_map(document) == {str(tmp_path / "db.yaml"): b"host: h\nport: 1\n# end\n"}


# The same writer writes an included file's text.
@pytest.mark.parametrize("sub, edit, expected", [
    ("b: [x, y]  # c\nz: 1\n", before("db", "b", 1, text="h"), "b:   # c\n  [\n    x,\n    # h\n    y\n  ]\nz: 1\n"),
    ("a: 1\nb: x\nc: d \n", both(before("db", "b", text="h"), replace("db", "b", value={"z": 1})),
     "a: 1\n# h\nb:\n  z: 1\nc: d \n"),
    ("k:\n- v\nj: |+\n# c\n", both(replace("db", "k", 0, value=[1]), after("db", "k", 0, text="f")),
     "k:\n-\n  - 1\n  # f\nj: |+\n# c\n"),
    ("a: # c\n", lambda document: document["db"].__setitem__("a", {"b": 1}), "a: # c\n  b: 1\n"),
])
def test_included_files_are_written_as_lone_documents(tmp_path, sub, edit, expected):
    (tmp_path / "db.yaml").write_text(sub)
    (tmp_path / "root.yaml").write_text("db: !include db.yaml\n")
    document = quendrile.loads((tmp_path / "root.yaml").read_text(), option=RT | quendrile.OPT_INCLUDES,
                               include_dir=str(tmp_path), root_path=str(tmp_path / "root.yaml"))
    edit(document)
    assert quendrile.dump_includes_map(document) == {str(tmp_path / "db.yaml"): expected.encode()}


def in_document(index, edit):
    """The edit made on one document of a stream read by loads."""
    return lambda stream: edit(stream[index])


def saved_files(tmp_path, texts, edit):
    """Loads root.yaml with its includes, edits, saves; the names written
    and every file's text after."""
    for name, text in texts.items():
        (tmp_path / name).write_text(text)

    def load():
        document = quendrile.loads((tmp_path / "root.yaml").read_text(), option=RT | quendrile.OPT_INCLUDES,
                                   include_dir=str(tmp_path), root_path=str(tmp_path / "root.yaml"))
        document.set_origin(str(tmp_path / "root.yaml"))
        return document

    document = load()
    edit(document)
    names = [os.path.basename(path) for path in document.save()]
    after_save = {name: (tmp_path / name).read_text() for name in texts}
    assert load().to_dict() == document.to_dict()
    # The same edit on the saved files changes them no further.
    again = load()
    edit(again)
    again.save()
    assert {name: (tmp_path / name).read_text() for name in texts} == after_save
    return names, after_save


SUB = "x: 1\n"
HEADED = "# top\nx: 1\n"

# (root.yaml, sub.yaml, edit, the files save() writes, root.yaml and sub.yaml
# after): a directive's line comment stands in the file that holds it; the
# head lines and feet of what it includes begin and end that file, where a
# load reads them back.
DIRECTIVE_COMMENTS = [
    ("i: !include sub.yaml\nj: 2\n", SUB, inline("i", text="c"), ["root.yaml"], "i: !include sub.yaml # c\nj: 2\n",
     SUB),
    ("a: [ 1 ]\n## keep\ni: !include sub.yaml  # old\n", SUB, inline("i", text="c"), ["root.yaml"],
     "a: [ 1 ]\n## keep\ni: !include sub.yaml # c\n", SUB),
    ("- 1\n- !include sub.yaml\n", HEADED, inline(1, text="c"), ["root.yaml"], "- 1\n- !include sub.yaml # c\n",
     HEADED),
    ("- 1\n- !include sub.yaml\n", HEADED, before(1, text="h"), ["sub.yaml"], "- 1\n- !include sub.yaml\n",
     "# h\nx: 1\n"),
    ("l:\n  - 1\n  - !include sub.yaml  # old\n", SUB, before("l", 1, text="h"), ["sub.yaml"],
     "l:\n  - 1\n  - !include sub.yaml  # old\n", "# h\nx: 1\n"),
    ("- 1\n- !include sub.yaml  # old\n", SUB, after(1, text="f"), ["sub.yaml"], "- 1\n- !include sub.yaml  # old\n",
     "x: 1\n# f\n"),
    ("!include sub.yaml\n", SUB, inline(text="c"), ["root.yaml"], "!include sub.yaml # c\n", SUB),
    ("!include sub.yaml\n", SUB, after(text="f"), ["sub.yaml"], "!include sub.yaml\n", "x: 1\n# f\n"),
    # The comment an included scalar brought stays in its file.
    ("- 1\n- !include sub.yaml  # old\n", "hello  # s\n", before(1, text="h"), ["sub.yaml"],
     "- 1\n- !include sub.yaml  # old\n", "# h\nhello  # s\n"),
    # A parent written again keeps its directives' lines, and the comments
    # of included roots in their files.
    ("l: # x\n# c\n  - 1\n  - !include sub.yaml  # old\n", "# h\nhello  # s\n", inline("l", text="n"),
     ["root.yaml"], "l: # n\n# c\n  - 1\n  - !include sub.yaml  # old\n", "# h\nhello  # s\n"),
    # An empty included file is no entry added after the loaded ones.
    ("l:\n  - 1\n  - !include sub.yaml\n", "", inline("l", 0, text="c"), ["root.yaml"],
     "l:\n  - 1 # c\n  - !include sub.yaml\n", ""),
    # An included file without content keeps its lines: comments, a
    # marker, directives; the content goes after them, before an end marker.
    ("a: !include sub.yaml\n", "# c\n---\n", set_item("a", "k", 1), ["sub.yaml"], "a: !include sub.yaml\n",
     "# c\n---\nk: 1\n"),
    ("a: !include sub.yaml\n", "%YAML 1.2\n--- # m\n", set_item("a", "k", 1), ["sub.yaml"],
     "a: !include sub.yaml\n", "%YAML 1.2\n--- # m\nk: 1\n"),
    ("a: !include sub.yaml\n", "# c\n...\n", set_item("a", "k", 1), ["sub.yaml"], "a: !include sub.yaml\n",
     "# c\nk: 1\n...\n"),
    ("a: !include sub.yaml\n", "# c", set_item("a", "k", 1), ["sub.yaml"], "a: !include sub.yaml\n", "# c\nk: 1\n"),
    # A head set in an included file after other edits is written there as
    # in a root file: it replaces the lines above a first entry whose entry
    # above was removed, and a cleared one below a block of keep chomping
    # leaves its entry's text.
    ("i: !include sub.yaml\n", "a: 1\n# n\nb: 2\n", both(delete_present("i", "a"), before("i", "b", text="h")),
     ["sub.yaml"], "i: !include sub.yaml\n", "# h\nb: 2\n"),
    ("i: !include sub.yaml\n", "a: |+\n  t\n\n# p\nb:\n  k:  # c\nz: 1\n", before("i", "b", text=None),
     ["sub.yaml"], "i: !include sub.yaml\n", "a: |+\n  t\n\nb:\n  k:  # c\nz: 1\n"),
    # The feet of the root do not take those of an included last item.
    ("- 1\n- !include sub.yaml\n", "- 2\n# end\n", after(text="f"), ["root.yaml"],
     "- 1\n- !include sub.yaml\n# f\n", "- 2\n# end\n"),
    # An edit inside the included file is that file's alone; with the
    # directive's comment both files change.
    ("i: !include sub.yaml\nj: 2\n", SUB, set_item("i", "x", 2), ["sub.yaml"],
     "i: !include sub.yaml\nj: 2\n", "x: 2\n"),
    ("i: !include sub.yaml\nj: 2\n", SUB, both(set_item("i", "x", 2), inline("i", text="c")),
     ["sub.yaml", "root.yaml"], "i: !include sub.yaml # c\nj: 2\n", "x: 2\n"),
    # The same in a later document of the root file.
    ("a: 1\n---\ni: !include sub.yaml\nj: 2\n", SUB, in_document(1, both(set_item("i", "x", 2), inline("i", text="c"))),
     ["sub.yaml", "root.yaml"], "a: 1\n---\ni: !include sub.yaml # c\nj: 2\n", "x: 2\n"),
]


@pytest.mark.parametrize("root, sub, edit, names, expected_root, expected_sub", DIRECTIVE_COMMENTS)
def test_directive_comments_are_saved_in_their_files(tmp_path, root, sub, edit, names, expected_root, expected_sub):
    written_names, texts = saved_files(tmp_path, {"root.yaml": root, "sub.yaml": sub}, edit)
    assert (written_names, texts) == (names, {"root.yaml": expected_root, "sub.yaml": expected_sub})


def test_nested_directive_comment_is_saved_in_the_including_file(tmp_path):
    files = {"root.yaml": "i: !include sub.yaml\n", "sub.yaml": "y: !include leaf.yaml\n", "leaf.yaml": "1\n"}
    names, texts = saved_files(tmp_path, files, inline("i", "y", text="c"))
    assert (names, texts) == (["sub.yaml"], {**files, "sub.yaml": "y: !include leaf.yaml # c\n"})


STREAM = "a: 1\n---\nname: web\nimage: nginx  # old\nport: 80\nm:\n  k:\n  s: |  # h\n    body\n  l:\n    - 1\n"

# (stream, index of the edited document, edit, that document's text from
# loads_all): its text is its own part of the stream, its nodes' ranges are
# stream offsets.
STREAM_DOCUMENT_EDITS = [
    (STREAM, 1, inline("name", text="note"),
     "---\nname: web # note\nimage: nginx  # old\nport: 80\nm:\n  k:\n  s: |  # h\n    body\n  l:\n    - 1\n"),
    (STREAM, 1, inline("image", text=None),
     "---\nname: web\nimage: nginx\nport: 80\nm:\n  k:\n  s: |  # h\n    body\n  l:\n    - 1\n"),
    (STREAM, 1, before("port", text="note"),
     "---\nname: web\nimage: nginx  # old\n# note\nport: 80\nm:\n  k:\n  s: |  # h\n    body\n  l:\n    - 1\n"),
    (STREAM, 1, inline("m", "k", text="n"),
     "---\nname: web\nimage: nginx  # old\nport: 80\nm:\n  k: # n\n  s: |  # h\n    body\n  l:\n    - 1\n"),
    (STREAM, 1, inline("m", "s", text="n"),
     "---\nname: web\nimage: nginx  # old\nport: 80\nm:\n  k:\n  s: | # n\n    body\n  l:\n    - 1\n"),
    (STREAM, 1, after("m", "l", text="n"),
     "---\nname: web\nimage: nginx  # old\nport: 80\nm:\n  k:\n  s: |  # h\n    body\n  l:\n    - 1\n    # n\n"),
    (STREAM, 1, after(text="n"),
     "---\nname: web\nimage: nginx  # old\nport: 80\nm:\n  k:\n  s: |  # h\n    body\n  l:\n    - 1\n# n\n"),
    # Edits that never used the comment planner, once each.
    (STREAM, 1, set_item("port", 81),
     "---\nname: web\nimage: nginx  # old\nport: 81\nm:\n  k:\n  s: |  # h\n    body\n  l:\n    - 1\n"),
    (STREAM, 1, set_item("m", "s", "new\n"),
     "---\nname: web\nimage: nginx  # old\nport: 80\nm:\n  k:\n  s: |  # h\n    new\n  l:\n    - 1\n"),
    (STREAM, 1, delete_item("m", "s"), "---\nname: web\nimage: nginx  # old\nport: 80\nm:\n  k:\n  l:\n    - 1\n"),
    (STREAM, 1, set_item("m", "n", 2),
     "---\nname: web\nimage: nginx  # old\nport: 80\nm:\n  k:\n  s: |  # h\n    body\n  l:\n    - 1\n  n: 2\n"),
    ("a: 1\r\n---\r\nb: 2\r\n", 1, inline("b", text="n"), "---\r\nb: 2 # n\r\n"),
    # A part without a line break of its own writes the stream's.
    ("a: 1\r\n...\r\nb: 2", 1, set_item("c", 3), "b: 2\r\nc: 3\r\n"),
    ("a: 1\r...\rb: 2", 1, both(before(text="h"), replace(value={"x": [1]})), "# h\rx:\r- 1\r"),
    # The comment lines after a document that another follows are that
    # one's head: a foot set before them leaves them there.
    ("a: 1\n# x\n---\nb: 2\n", 0, after(text="f"), "a: 1\n# f\n# x\n"),
    ("a: 1\n# x\n...\n---\nb: 2\n", 0, after(text=None), "a: 1\n# x\n...\n"),
    # Head lines above a later document's marker stand in the part before:
    # they stay, and are not written again below the marker.
    ("a: 1\n# x\n---\nb: 2\n", 1, after(text="f"), "---\nb: 2\n# f\n"),
    ("a: 1\n# x\n---\nb: 2\n", 1, before("b", text="x\nn"), "---\n# n\nb: 2\n"),
    ("a: 1\n# x\n---\nb: 2\nc: 3\nd: 4\n", 1, both(before("d", text=""), delete_item("c")), "---\nb: 2\n#\nd: 4\n"),
    # Only the root's own head lines stand there: not a block scalar's lines
    # that read as comments, nor the marker comment of an empty document.
    ("a: |\n  # x\n--- # m\nk: 1\n", 1, after(text="f"), "--- # m\nk: 1\n# f\n"),
    ("--- # m\n# c\n---\nk: 1\n", (1, None), after(text="f"), "---\nk: 1\n# f\n"),
    ("k: 1\n--- # m\n--- # n\nd: 1\n", (2, 1), after(text="f"), "--- # n\nd: 1\n# f\n"),
    # Head lines between a later document's directives and its marker are
    # in its own part: a head set replaces them, on both roads.
    ("a: 1\n...\n%YAML 1.2\n# h\n---\nb: 2\n", 1, before(text=None), "%YAML 1.2\n---\nb: 2\n"),
    ("a: 1\n...\n%YAML 1.2\n# h\n---\nb: 2\n", 1, before(text="n"), "%YAML 1.2\n# n\n---\nb: 2\n"),
    ("a: 1\n...\n\ufeff%YAML 1.2\n# h\n---\nb: 2\n", 1, before(text=None), "\ufeff%YAML 1.2\n---\nb: 2\n"),
    # A later marker's comment is in its own part: the line set after those
    # of the part before stands there.
    ("z: 0\n# a\n--- # m\nk: 1\n", 1, before(text="a\nnew"), "--- # new\nk: 1\n"),
    ("z: 0\n--- # m\nk: 1\n", 1, before(text=None), "---\nk: 1\n"),
    # A byte order mark that begins a later document's part stays when the
    # document is written whole.
    ("a: 1\n...\n\ufeffb: 2\n", 1, before("b", text="x"), "\ufeff# x\nb: 2\n"),
    ("a: 1\n...\n\ufeffb: 2\n", 1, before(text=""), "\ufeff#\nb: 2\n"),
    ("a: 1\n...\n\ufeff b: 1\n c: 2\n", 1, delete_item("b"), "\ufeff c: 2\n"),
    ("a: 1\n...\n\ufeff b: 1\n c: 2\n", 1, before(text=""), "\ufeff #\n b: 1\n c: 2\n"),
    # A byte order mark before a later document's marker begins its part,
    # and the head lines above it stand in the part before on both roads.
    ("a: 1\n# f\n...\n\ufeff---\nb: 1\n", 1, before(text="f\nnote"), "\ufeff---\n# note\nb: 1\n"),
    ("a: 1\n---\nb: 1\n# s\n...\n\ufeff%YAML 1.2\n---\nc: 3\n", 2, before(text="s\n"),
     "\ufeff%YAML 1.2\n---\n#\nc: 3\n"),
    # A byte order mark may begin the first of them.
    ("w: x\n...\n\ufeff# C\n# D\napiVersion: v1\n", 1, before("apiVersion", text="C\nD\nh"), "# h\napiVersion: v1\n"),
    # New entries go last, after an entry with an empty key too.
    ("a: 1\n...\n:\n", 1, set_item("k", True), ":\nk: true\n"),
    ("a: 1\n---\n:\n", 1, set_item("k", True), "---\n:\nk: true\n"),
    # A later document written whole writes what it writes alone.
    ("z: 0\n---\na: 1\n", 1, both(before(text="h"), set_anchor(name="r")), "---\n# h\n&r\na: 1\n"),
    ("z: 0\n# x\n---\na: 1\n", 1, both(before(text="x\nh"), set_anchor(name="r")), "---\n# h\n&r\na: 1\n"),
    # So do those after "..." above a document without a marker, whose part
    # begins at its content, on both roads.
    ("a: 1\n# f\n...\n# c\n\nb: 2\n", 1, before("b", text="f\nc\nnew"), "# new\nb: 2\n"),
    ("a: 1\n# f\n...\n# c\n\nb:\n- v\n# foot\n", 1, set_item("b", [None]), "b:\n-\n# foot\n"),
    # That part begins with the line of its content: its indentation and the
    # properties or flow key before its first scalar are its own.
    ("a: 1\n...\n&x k: v\n", 0, set_item("a", 2), "a: 2\n...\n"),
    ("a: 1\n...\n&x k: v\n", 1, set_item("k", 2), "&x k: 2\n"),
    ("a: 1\n...\n[f]: v\n", 1, set_item("k", 2), "[f]: v\nk: 2\n"),
    ("a: 1\n...\n&x k: v\n", 1, both(replace(value={"k": {"j": 1}}), after(text="f")), "k:\n  j: 1\n# f\n"),
    ("a: 1\n...\n  b: 2\n", 1, both(replace(value={"k": {"j": 1}}), after(text="f")), "  k:\n    j: 1\n  # f\n"),
    # Comment lines cleared below a block of keep chomping take the empty
    # lines after them, which would join its value: the entries around stay,
    # indented as loaded.
    ("a: 1\n...\n  b: |+\n    x\n  # c\n\n  d: 2\n", 1, before("d", text=None), "  b: |+\n    x\n  d: 2\n"),
    # A root written whole in a document indented as a whole stays at its
    # column.
    ("a: 1\n...\n b: 1\n c:\n   k: v\n", 1, both(before("c", text=""), replace("c", value="--- a")),
     ' b: 1\n #\n c: "--- a"\n'),
    ("a: 1\n...\n  b: x\n  c:\n    d: 1\n", 1, set_anchor(name="r"), "  &r\n  b: x\n  c:\n    d: 1\n"),
    # So does a document written whole by the emitter, its feet with it.
    ("a: 1\n...\n b: 1\n c:\n - v\n # n\n -\n # f\n", 1, before("c", 1, text=None), " b: 1\n c:\n - v\n -\n # f\n"),
    # A document written whole is written in its own part of the stream:
    # the others stay as loaded, and so do the lines after its content,
    # which begin the next one.
    ("a: 1\n...\nb: 2\nl:\n- 1\n# foot\n", 1, set_item("l", [None]), "b: 2\nl:\n-\n# foot\n"),
    ("m:\n  - 1\n# x\n...\n%YAML 1.1\n---\nb: 2\n", 0,
     both(set_item("m", [2, 3]), after("m", text="f"), before(text="c")), "# c\nm:\n- 2\n- 3\n# f\n# x\n...\n"),
    # A comment on the last line of a collection that an edit empties or
    # replaces goes with it unless it heads the next document, which a
    # document of loads_all knows from its place in the stream.
    # A document written whole above the next one's head lines: a block
    # scalar that ends it stands deeper than they do.
    ("a: s\n  # c\n---\nq: 1\n", 0, both(before(text="h"), set_comment("value", text={"d": "x\n"})),
     "# h\nd: |\n   x\n  # c\n"),
    ("a: s\n\n  # c\n---\nq: 1\n", 0, both(before(text="h"), set_comment("value", text={"d": "x\n\n"})),
     "# h\nd: |+\n   x\n\n  # c\n"),
    # Properties cannot begin a value at its key's column (a byte order
    # mark read as content there).
    ("a\n---\nk:\n\ufeffv\n", 1, set_comment("anchor", "k", text="anc"), '---\nk: &anc "\ufeffv"\n'),
    ("m:\n  b: 2  # c2\n---\nx: 1\n", 0, delete_item("m", "b"), "m: {}\n"),
    ("m:\n  - 2  # c2\n# h\n---\nx: 1\n", 0, set_item("m", 1), "m: 1\n# h\n"),
    ("m:\n  b: [1,\n    2]  # c2\n---\nx: 1\n", 0, delete_item("m", "b"), "m: {}\n# c2\n"),
    # Places are compared, not texts: a removed entry's comment that reads
    # as the next document's first head line is still the entry's.
    ("w:\n  s: x  # c\n# c\n---\n- 1\n", 0, delete_item("w", "s"), "w: {}\n# c\n"),
    ("m:\n  b: [1,\n    2]  # c\n# c\n---\nx: 1\n", 0, delete_item("m", "b"), "m: {}\n# c\n# c\n"),
    # The comment after an empty value above a removed entry is that entry's
    # head: it goes with it, in a later document too, and does not become
    # the next document's head.
    ("a: 1\n---\nb: 2\n---\ntop19:  # c20\ntop22: v23", 2, both(after(text=None), delete_item("top22")),
     "---\ntop19:\n"),
    ("x: 1\ntop2:  # c3\ntop5: v6\n---\ny: 2\n", 0, delete_item("top5"), "x: 1\ntop2:\n"),
    # The one after a removed entry's empty value that ends the document is
    # the next document's first head line: it stays.
    ("x: 1\ntop2:  # c3\n---\ny: 2\n", 0, delete_item("top2"), "x: 1\n# c3\n"),
    # A head set on an entry after other edits, as in a lone document.
    ("z: 0\n---\na: 1\n# n\nb: 2\n", 1, both(delete_item("a"), before("b", text="h")), "---\n# h\nb: 2\n"),
    ("z: |+\n  t\n\n---\na:\n  k: 1\n# n\n\nb: 2\n", 1, both(delete_item("a"), before("b", text=None)),
     "---\n\nb: 2\n"),
    ("a: 1\n---\ntop41: s\ntop45: x\n", 1, both(before(text="h"), replace("top41", value=[1, 2])),
     "---\n# h\ntop41:\n- 1\n- 2\ntop45: x\n"),
    ("a: 1\n...\nb: s\nc: x\n", 1, both(before("b", text="h"), set_item("b", [1])), "# h\nb:\n- 1\nc: x\n"),
    ("z: 0\n---\na: |+\n  t\n\n# p\nb:\n  k:  # c\nz: 1\n", 1, before("b", text=None),
     "---\na: |+\n  t\n\nb:\n  k:  # c\nz: 1\n"),
    # So does the comment after an empty value that ends a document.
    ("a: 1\nb:  # c\n# h\n---\nk: v\n", 1, set_anchor(name="r"), "---\n&r\nk: v\n"),
    ("a: 1\nb:  # c\n---\nk: v\n", 1, replace(value=None), "---\nnull\n"),
    # Comment lines above the next document's marker are its head, no feet:
    # a sequence written above them keeps its key's column.
    ("a: x\nb: 1\n# h\n---\nc: 1\n", 0, replace("b", value=[1]), "a: x\nb:\n- 1\n# h\n"),
    # The comment after a value of several lines that ends a document heads
    # the next one, from the part before: it is not written again.
    ("f: [  # L\n  x]  # i.\n---\nk: v\n", 1, before("k", text="i.\nh"), "---\n# h\nk: v\n"),
    # A later document writes what it writes alone: a head on its root's
    # properties line, a flow collection on several lines, an untouched
    # empty block of keep chomping, a line with trailing blanks.
    ("z: 0\n---\n&a # c\nk: 1\n", 1, before(text="x"), "---\n&a # x\nk: 1\n"),
    ("z: 0\n---\nb: [x, y]  # c\nz: 1\n", 1, before("b", 1, text="h"),
     "---\nb:   # c\n  [\n    x,\n    # h\n    y\n  ]\nz: 1\n"),
    ("z: 0\n---\nk:\n- v\nj: |+\n# c\n", 1, both(replace("k", 0, value=[1]), after("k", 0, text="f")),
     "---\nk:\n-\n  - 1\n  # f\nj: |+\n# c\n"),
    ("k:\n- v\nj: >+\n# h\n---\nq: 1\n", 0, both(replace("k", 0, value=[1]), after("k", 0, text="f")),
     "k:\n-\n  - 1\n  # f\nj: >+\n# h\n"),
    ("z: 0\n---\na: 1\nb: x\nc: d \n", 1, both(before("b", text="h"), replace("b", value={"z": 1})),
     "---\na: 1\n# h\nb:\n  z: 1\nc: d \n"),
    ("a: 1\nb: x\nc: d \n---\nq: 1\n", 0, both(before("b", text="h"), replace("b", value={"z": 1})),
     "a: 1\n# h\nb:\n  z: 1\nc: d \n"),
    # The feet of a collection replaced go with it; a root replaced keeps
    # its own and takes new ones; an emptied collection keeps the one set.
    ("z: 0\n---\na: 1\nb:\n- x\n# f\n", 1, replace("b", value="y"), "---\na: 1\nb: y\n"),
    ("z: 0\n---\na: 1\nb: v  # c\n", 1, replace(value=[]), "---\n[]\n"),
    ("z: 0\n---\na: 1\n", 1, both(replace(value="x"), after(text="note")), "---\nx\n# note\n"),
    ("z: 0\n---\na: 1\nb:\n  - x\n", 1, both(after("b", text="f"), delete_item("b", 0)),
     "---\na: 1\nb: []\n  # f\n"),
    # Before another document those lines are its head: they stay, below a
    # foot set on a root replaced.
    ("a: 1\nb:\n- x\n# f\n---\nz: 0\n", 0, replace("b", value="y"), "a: 1\nb: y\n# f\n"),
    ("a: 1\n# h\n---\nb: 2\n", 0, both(replace(value=None), after(text="f")), "null\n# f\n# h\n"),
    ("a: 1\nb: [1,\n  2]  # c\n---\nz: 0\n", 0, replace(value=[]), "[]\n# c\n"),
]


@pytest.mark.parametrize("text, index, edit, expected", STREAM_DOCUMENT_EDITS)
def test_edits_in_documents_of_a_stream(text, index, edit, expected):
    # A pair where loads drops empty documents before the edited one: its
    # index there, None for a stream of that one document.
    index, loads_index = index if isinstance(index, tuple) else (index, index)
    documents = quendrile.loads_all(text.encode(), option=RT)
    edit(documents[index])
    assert documents[index].to_yaml().decode() == expected
    # The loads road writes the same for the same edit.
    stream = quendrile.loads(text.encode(), option=RT)
    edit(stream if loads_index is None else stream[loads_index])
    joined = b"".join(document.to_yaml() for document in documents)
    assert joined == stream.to_yaml()
    assert quendrile.loads_all(joined) == [document.to_dict() for document in documents]


# Empty documents of loads_all, which loads drops: their comments are
# written as comment lines around their marker (the stream's text joined).
EMPTY_DOCUMENT_COMMENTS = [
    ("a: 1\n---\n", 1, after(text="f"), "a: 1\n---\n# f\n"),
    ("a: 1\n---\n# c\n", 1, after(text="f"), "a: 1\n---\n# f\n"),
    ("a: 1\n--- # m\n", 1, after(text="f"), "a: 1\n--- # m\n# f\n"),
    ("a: 1\n---\n# c\n", 1, after(text=None), "a: 1\n---\n"),
    # Before another document the lines below the marker are its head.
    ("k: 1\n--- # m\n--- # n\nd: 1\n", 1, after(text="f"), "k: 1\n--- # m\n# f\n--- # n\nd: 1\n"),
    # Its head lines stand above its marker, its comment on it: both are
    # replaced there, and the lines below, the next one's head, stay.
    ("# z\n---\n# a\n---\nx\n", 0, before(text="new"), "# new\n---\n# a\n---\nx\n"),
    ("# z\n---\n# a\n---\nx\n", 0, before(text=None), "---\n# a\n---\nx\n"),
    ("# z\n---\n# a\n---\nx\n", 0, before(text="z\nnew"), "# z\n# new\n---\n# a\n---\nx\n"),
    ("w\n---\n---\nx\n", 1, before(text="new"), "w\n# new\n---\n---\nx\n"),
    ("# z\n---\n# a\n---\nx\n", 0, inline(text="new"), "# z\n--- # new\n# a\n---\nx\n"),
    ("# z\n---\n", 0, after(text="new"), "# z\n---\n# new\n"),
]


@pytest.mark.parametrize("text, index, edit, expected", EMPTY_DOCUMENT_COMMENTS)
def test_comments_on_empty_documents_of_a_stream(text, index, edit, expected):
    documents = quendrile.loads_all(text.encode(), option=RT)
    edit(documents[index])
    joined = b"".join(document.to_yaml() for document in documents)
    assert joined.decode() == expected
    assert quendrile.loads_all(joined) == [document.to_dict() for document in documents]


# The head lines of a later document that stand before its part of the
# stream (above its marker, or after "..." above its content) are in the
# text of the document before: a head set without them first is refused on
# both roads, and nothing changes.
@pytest.mark.parametrize("text, index, head", [
    ("z: 0\n# a\n\n# b\n---\nk: 1\n", 1, "new"),
    ("z: 0\n# a\n\n# b\n---\nk: 1\n", 1, None),
    ("z: 0\n# a\n---\n# b\nk: 1\n", 1, "b"),
    ("a: 1\n# f\n...\n# c\n\nb: 2\n", 1, "new"),
    ("w: x\n...\n\ufeff# C\n# D\napiVersion: v1\n", 1, "D\nh"),
    ("f: [  # L\n  x]  # i.\n---\nk: v\n", 1, "h"),
])
def test_a_head_that_drops_lines_before_a_later_documents_part_is_refused(text, index, head):
    for documents in (quendrile.loads_all(text, option=RT), quendrile.loads(text, option=RT)):
        with pytest.raises(ValueError, match="must begin with its head lines that stand before its part"):
            documents[index].node.comment_before = head
        with pytest.raises(ValueError, match="must begin with its head lines"):
            documents[index].node[next(iter(documents[index].node.value))].comment_before = head
    stream = quendrile.loads(text, option=RT)
    with pytest.raises(ValueError):
        stream[index].node.comment_before = head
    assert stream.to_yaml() == text.encode()


# A document written whole ends with the comment that stood after its last
# line, which heads the next document; a head set there keeps it once.
def test_edits_in_a_document_and_the_head_of_the_next_on_both_roads():
    text = b"f: [  # L\n  x]  # i.\n---\nk: v\n"
    documents = quendrile.loads_all(text, option=RT)
    stream = quendrile.loads(text, option=RT)
    for edited in (documents, stream):
        edited[0].node["f"][0].value = "y"
        edited[1].node["k"].comment_before = "i.\nh"
    expected = b"f: [\n    # L\n    y\n  ]\n# i.\n---\n# h\nk: v\n"
    assert b"".join(document.to_yaml() for document in documents) == expected
    assert stream.to_yaml() == expected
    assert quendrile.loads_all(expected, option=RT)[1].node["k"].comment_before == "i.\nh"


# A document's head lines in the part before it stand below that part's own
# marker or directives: the lines above those head an earlier document. The
# part before is an empty document's, which `loads` leaves out of its list,
# so these are edited through loads_all alone; the texts joined read back
# with the edited head.
HEADS_AFTER_AN_EMPTY_DOCUMENT = [
    ("w\n# z\n---\n# a\n---\nx\n", "a\nn", "---\n# n\nx\n"),
    ("a\n...\n# q\n%YAML 1.2\n---\n# b\n---\nx\n", "b\nn", "---\n# n\nx\n"),
    ("---\n# a\n...\n# b\n---\nx\n", "a\nb\nn", "---\n# n\nx\n"),
]


@pytest.mark.parametrize("text, head, expected", HEADS_AFTER_AN_EMPTY_DOCUMENT)
def test_head_of_a_document_after_an_empty_one(text, head, expected):
    documents = quendrile.loads_all(text.encode(), option=RT)
    documents[-1].node.comment_before = head
    assert documents[-1].to_yaml().decode() == expected
    stream = b"".join(document.to_yaml() for document in documents)
    assert quendrile.loads_all(stream, option=RT)[-1].node.comment_before == head
