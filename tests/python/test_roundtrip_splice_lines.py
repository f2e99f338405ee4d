"""Exact texts the splice writer writes for deletions, block scalars and
the entries it places: the lines around an edit stay as loaded, and every
written text reads back as the document's values."""

import pytest

import quendrile
from test_roundtrip_comment_edits import both, set_comment

RT = quendrile.OPT_ROUND_TRIP


def at(document, path):
    target = document
    for step in path:
        target = target[step]
    return target


def delete(*path):
    def edit(document):
        del at(document, path[:-1])[path[-1]]

    return edit


def assign(*path_and_value):
    *path, value = path_and_value

    def edit(document):
        at(document, path[:-1])[path[-1]] = value

    return edit


def set_on_node(path, attribute, value):
    return set_comment(attribute, *path, text=value)


def two_additions(document):
    document["A"]["x"] = 1
    document["A"]["o"]["y"] = "a\n\n"


def delete_all(document):
    while len(document):
        del document[0]


def alias_of_key(name):
    def edit(document):
        key = document.anchors["k"]
        key.anchor = None
        key.make_alias(name)

    return edit


def delete_then_assign(deleted, assigned, value):
    def edit(document):
        delete(*deleted)(document)
        assign(*assigned, value)(document)

    return edit


def delete_then_comment(deleted, path, attribute, text):
    def edit(document):
        delete(*deleted)(document)
        set_on_node(path, attribute, text)(document)

    return edit


# (name, loaded text, edit, written text)
EXACT = [
    # Deletions take the lines of the removed entry only: deeper comment and
    # blank lines above entries that stay are theirs.
    ("deleted last entry keeps a deeper comment above the one before", "a: 1\nb: 2\n  # note\np: 3\nq: 4\n",
     delete("q"), "a: 1\nb: 2\n  # note\np: 3\n"),
    ("deleted first entry keeps blank and deeper comment lines further down", "a: 1\nb: 2\n\n  # note\n\np: 3\n",
     delete("a"), "b: 2\n\n  # note\n\np: 3\n"),
    ("deleted item keeps a deeper comment between others", "- 1\n- 2\n  # note\n- 3\n", delete(0),
     "- 2\n  # note\n- 3\n"),
    # Deeper comment lines after the entry before are the removed entry's
    # head, as the loader reads them, and go with it.
    ("deleted entry takes its deeper head lines after the entry before", "b: 2\n  # head of q\nq: 4\np: 3\n",
     delete("q"), "b: 2\np: 3\n"),
    ("deleted last entry takes its deeper head lines after the entry before", "a: 1\n  # head of b\nb: 2\n",
     delete("b"), "a: 1\n"),
    # So does the comment after an empty value on the line above, its first
    # head line: it goes from that line, which would give it to the node
    # that comes to follow, or to the document's feet.
    ("deleted last entry takes its head after an empty value above", "# document head 1\n---\ntop2:  # c3\ntop5: v6\n",
     delete("top5"), "# document head 1\n---\ntop2:\n"),
    ("deleted last entry takes its head after an empty value above a cleared foot",
     "# document head 1\n---\ntop2:  # c3\ntop5: v6\n",
     both(set_on_node((), "comment_after", None), delete("top5")), "# document head 1\n---\ntop2:\n"),
    ("deleted last entry takes its head after an empty value above a foot set", "a: 1\ntop2:  # c3\ntop5: v6\n",
     both(set_on_node((), "comment_after", "f"), delete("top5")), "a: 1\ntop2:\n# f\n"),
    ("deleted entry takes its head after an empty value and its lines below",
     "a: 1\ntop2:  # c3\n# c4\ntop5: v6\ntop7: v8\n", delete("top5"), "a: 1\ntop2:\ntop7: v8\n"),
    ("deleted entry takes its head after an empty value above a head set on the next",
     "a: 1\ntop2:  # c3\ntop5: v6\ntop7: v8\n",
     both(delete("top5"), set_on_node(("top7",), "comment_before", "h")), "a: 1\ntop2:\n# h\ntop7: v8\n"),
    ("deleted entry takes its head after an inner empty value", "x: 1\na:\n  top2:  # c3\n  top5: v6\nb: 1\n",
     delete("a", "top5"), "x: 1\na:\n  top2:\nb: 1\n"),
    ("deleted entry takes its head after an empty value that ends the entry before",
     "x: 1\na:\n  top2:  # c3\ntop5: v6\nb: 1\n", delete("top5"), "x: 1\na:\n  top2:\nb: 1\n"),
    ("deleted entry takes its head after an empty value on an item's line", "x: 1\nl:\n- k:  # c\n  j: v\n- 2\n",
     delete("l", 0, "j"), "x: 1\nl:\n- k:\n- 2\n"),
    # The comment after a removed entry's empty value, or after its value of
    # several lines, is the next node's first head line, or a foot: it stays,
    # on a line of its own at the entries' column. One the removed node held
    # goes, though the next head begin with the same text.
    ("deleted entry leaves the next entry's head after its empty value", "x: 1\ntop2:  # c3\ntop5: v6\n",
     delete("top2"), "x: 1\n# c3\ntop5: v6\n"),
    ("deleted entry leaves the next entry's head after its value of several lines", "x: 1\nb: [1,\n  2]  # c2\nn: 3\n",
     delete("b"), "x: 1\n# c2\nn: 3\n"),
    ("deleted last entry leaves the foot after its empty value", "x: 1\ntop2:  # c3\n", delete("top2"),
     "x: 1\n# c3\n"),
    ("deleted last inner entry leaves its mapping's foot", "x: 1\nm:\n  a: 1\n  top2:  # c3\n", delete("m", "top2"),
     "x: 1\nm:\n  a: 1\n  # c3\n"),
    ("deleted last inner entry leaves the head of the entry after", "x: 1\nm:\n  a: 1\n  top2:  # c3\nz: 1\n",
     delete("m", "top2"), "x: 1\nm:\n  a: 1\n  # c3\nz: 1\n"),
    ("deleted entry leaves the head after its empty value that a head set begins with",
     "x: 1\ntop2:  # c3\ntop5: v6\n", both(delete("top2"), set_on_node(("top5",), "comment_before", "c3\nh")),
     "x: 1\n# c3\n# h\ntop5: v6\n"),
    ("deleted entry drops the head after its empty value that a head set replaces",
     "x: 1\ntop2:  # c3\ntop5: v6\n", both(delete("top2"), set_on_node(("top5",), "comment_before", "h")),
     "x: 1\n# h\ntop5: v6\n"),
    ("deleted entry takes its own comment that the next head repeats", "x: 1\ntop2: v  # own\n# own\ntop5: v6\n",
     delete("top2"), "x: 1\n# own\ntop5: v6\n"),
    # A comment that a node holds as its own stays: an empty item's, an
    # empty value's on the text's first line.
    ("deleted item leaves the comment of the empty item above", "x: 1\nl:\n-  # c\n- v\n- w\n", delete("l", 1),
     "x: 1\nl:\n-  # c\n- w\n"),
    ("deleted entry leaves the comment of an empty value on the first line", "top2:  # c3\ntop5: v6\n",
     delete("top5"), "top2:  # c3\n"),
    # A quoted scalar of several lines may end with what reads as such a
    # comment: its text stays.
    ("deleted entry after a quoted scalar whose last line reads as an empty value's comment",
     'x: 1\ntop2: "a\n  k: # b"\ntop5: v6\n', delete("top5"), 'x: 1\ntop2: "a\n  k: # b"\n'),
    # At the end of the text the comment lines at a sequence's column below
    # it are its feet: they go with its entry; a foot of the mapping stays.
    ("deleted last entry takes its sequence's feet", "a: 1\nb:\n- x\n\n# f\n  # g\n", delete("b"), "a: 1\n"),
    ("deleted last inner entry takes its sequence's foot", "a:\n  k: 1\n  b:\n  - x\n  # f\n", delete("a", "b"),
     "a:\n  k: 1\n"),
    ("deleted last entry leaves the foot of the mapping", "a: 1\nb:\n  - x\n# f\n", delete("b"), "a: 1\n# f\n"),
    ("deleted entry without a block keeps the comments below it", "a: 1\n# n\n  # d\nb: 2\n", delete("a"),
     "# n\n  # d\nb: 2\n"),
    ("deleted entry keeps a deeper comment directly below it", "a: 1\nb: 2\n  # d\nc: 3\n", delete("b"),
     "a: 1\n  # d\nc: 3\n"),
    ("deleted entry keeps comments below a block before once a shallow one ends it",
     "a: |\n  x\nb: 1\n# n\n  # d\nc: 2\n", delete("b"), "a: |\n  x\n# n\n  # d\nc: 2\n"),
    ("deleted entry whose block ended keeps a deeper comment below it",
     "t:\n  k: |\n    x\n  j: 1\n  # d\nu: 2\n", delete("t"), "  # d\nu: 2\n"),
    ("loaded empty item below head lines in a parent written again", "l:\n- a\n# n\n-\nm:\n- b\n# foot\n",
     set_on_node(("m",), "value", "x"), "l:\n- a\n# n\n-\nm: x\n"),
    ("document foot below the empty item that ends the text", "a: 1\nl:\n- v\n-\n# foot\n",
     set_on_node(("a",), "comment_before", None), "a: 1\nl:\n- v\n-\n# foot\n"),
    # A comment line the kept block before would read into its text stays,
    # at the entries' column, which ends that block.
    ("deleted entry leaves a comment that would join the block before at the entries' column",
     "a: |\n  x\nb: 1\n  # d\nc: 2\n", delete("b"), "a: |\n  x\n# d\nc: 2\n"),
    ("deleted entry keeps the empty line above a comment that would join the block before",
     "a: |\n  t\nb: v\n\n  # d\nc: 1\n", delete("b"), "a: |\n  t\n\n# d\nc: 1\n"),
    ("deleted entry takes white space that would join the block before", "a: |\n  t\nb: v\n\n     \nc: 1\n",
     delete("b"), "a: |\n  t\n\nc: 1\n"),
    # A removed block's text runs through its lines as deep as its body;
    # a comment line less deep ends it and stays.
    ("deleted item takes its block's comment-like lines, not the comment below them",
     "a: 1\nb:\n- |\n  t\n  # not\n # deep\nc: 1\n", delete("b"), "a: 1\n # deep\nc: 1\n"),
    ("deleted entry keeps the comment below a block ended in its item's mapping",
     "a: 1\nb:\n- k: |\n    t\n  j: v\n  # deep\nc: 1\n", delete("b"), "a: 1\n  # deep\nc: 1\n"),
    ("deleted block whose end a shallower comment marks keeps the comments below it",
     "a: |\n  text\n# n\n  # d\nb: v\n", delete("a"), "# n\n  # d\nb: v\n"),
    # A collection emptied of its entries takes their line comments; one
    # after a value of several lines is the next entry's and stays.
    ("emptied mapping drops its last entry's comment", "m:\n  b: 2  # c2\nn: 3\n", delete("m", "b"),
     "m: {}\nn: 3\n"),
    ("emptied sequence drops its last item's comment", "l:\n  - 2  # c2\nn: 3\n", delete("l", 0), "l: []\nn: 3\n"),
    # The comment on a compact item's first line is its entry's: a head set
    # on the item leaves it, and the lines around the document, alone.
    ("head on a compact item whose line holds an entry's comment", "# h9\n---\n# h10\n\nl:\n- k: v  # c\n# f\n",
     set_on_node(("l", 0), "comment_before", "x"), "# h9\n---\n# h10\n\nl:\n# x\n- k: v  # c\n# f\n"),
    ("foot on a compact item whose line holds a block scalar's header comment",
     "s:\n  - v\n    # d\n  - v\nt:\n- k: |  # c\n    x\n  j: v\n", set_on_node(("t", 0), "comment_after", "f"),
     "s:\n  - v\n    # d\n  - v\nt:\n- k: |  # c\n    x\n  j: v\n  # f\n"),
    ("emptied mapping at the end of the stream drops its last entry's comment", "n: 3\nm:\n  b: 2  # c2\n",
     delete("m", "b"), "n: 3\nm: {}\n"),
    ("emptied mapping before a later document drops its last entry's comment", "m:\n  b: 2  # c2\n---\nx: 1\n",
     delete(0, "m", "b"), "m: {}\n---\nx: 1\n"),
    ("emptied mapping keeps the next document's head", "m:\n  b: [1,\n    2]  # c2\n---\nx: 1\n",
     delete(0, "m", "b"), "m: {}\n# c2\n---\nx: 1\n"),
    ("emptied mapping keeps the next entry's comment", "m:\n  b: [1,\n    2]  # c2\nn: 3\n", delete("m", "b"),
     "m: {}\n# c2\nn: 3\n"),
    ("deleted last item leaves the next entry's deeper head at the items' column",
     'k1:\n- |-\n  x\n\n- "q"  # z\n  # c\nk2: v\n', delete("k1", 1), "k1:\n- |-\n  x\n\n# c\nk2: v\n"),
    # Kept while the removal above changed: the comment-like lines of a
    # removed block go with it, and none comes to follow a block written
    # in the entry before.
    ("deleted block takes its comment-like lines", "k0: v\nk1: |2  # hc\n    lead\n  # not a comment\n\n",
     delete("k1"), "k0: v\n\n"),
    ("deleted entry beside a value rewritten as a block", "k0: v\nk1: |2\n    lead\n  # not a comment\nk2: 1\n",
     delete_then_assign(("k1",), ("k0",), "a\nb"), "k0: |-\n  a\n  b\nk2: 1\n"),
    ("deleted last item leaves a foot that would join the block before at the items' column",
     '- 1\n- |-\n    y z\n\n# sc\n- "q"  # z\n\n    # c\n', delete(2),
     "- 1\n- |-\n    y z\n\n\n# c\n"),
    ("deleted entry beside a value rewritten with keep chomping", "k0: |-\n  x\n\nk1: 1\n\nk2: 2\n",
     delete_then_assign(("k1",), ("k0",), "last\n\n\n"), "k0: |+\n  last\n\n\nk2: 2\n"),
    ("deleted last entry after a nested block of keep chomping, an item above written as a block",
     "k1:\n  k2:\n    k0:\n      - 1\n      - v\n    k2: >+\n      x\n\n  k3: q\n\nk2: 1\n",
     delete_then_assign(("k1", "k3"), ("k1", "k2", "k0", 0), "a\nb"),
     "k1:\n  k2:\n    k0:\n      - |-\n        a\n        b\n      - v\n    k2: >+\n      x\n\nk2: 1\n"),
    ("deleted item after an item given a block of keep chomping", "- a: 1\n\n- b: 2\n\n- c: 3\n",
     delete_then_assign((1,), (0, "new"), "last\n\n\n"), "- a: 1\n  new: |+\n    last\n\n\n- c: 3\n"),
    # The removed last line of an unterminated text leaves a line break
    # before it: an entry added there adds none to a kept block.
    ("entry added after a kept block that now ends an unterminated text", "a:\n  x: 1\n  y: 2",
     lambda document: (delete("a", "y")(document), assign("b", 1)(document), assign("a", "x", "last\n\n")(document)),
     "a:\n  x: |+\n    last\n\nb: 1\n"),
    ("deleted entry after a block of keep chomping takes the empty lines after it",
     "a:\n  n: |+\n    last\n\n  f: x\n\nb: 1\n", delete("a", "f"), "a:\n  n: |+\n    last\n\nb: 1\n"),
    # The empty lines after a block scalar of clip or strip chomping are not
    # its value: they stay after what replaces it.
    ("rewritten literal block keeps the blank line after it", "a: |\n  x\n\nb: 1\n", assign("a", "y\n"),
     "a: |\n  y\n\nb: 1\n"),
    ("rewritten strip block keeps the blank line after it", "a: |-\n  x\n\nb: 1\n", assign("a", "y"),
     "a: |-\n  y\n\nb: 1\n"),
    ("rewritten folded block keeps the blank line after it", "a: >\n  x\n\nb: 1\n", assign("a", "y\n"),
     "a: >\n  y\n\nb: 1\n"),
    ("rewritten block item keeps the blank line after it", "- |\n  x\n\n- 1\n", assign(0, "y\n"),
     "- |\n  y\n\n- 1\n"),
    ("block replaced by a plain scalar keeps the blank line after it", "a: |\n  x\n\nb: 1\n", assign("a", 5),
     "a: 5\n\nb: 1\n"),
    ("block replaced by a mapping keeps the blank line after it", "a: |\n  x\n\nb: 1\n", assign("a", {"k": 1}),
     "a:\n  k: 1\n\nb: 1\n"),
    ("block item replaced by a mapping keeps the blank line after it", "- |\n  x\n\n- 1\n", assign(0, {"k": 1}),
     "- k: 1\n\n- 1\n"),
    ("block replaced by a mapping takes its lines of spaces", "a: |\n  x\n    \nb: 1\n", assign("a", {"k": "y\n"}),
     "a:\n  k: |\n    y\nb: 1\n"),
    ("entry written again with its loaded block keeps one blank line", "- a: |\n    x\n\n- 1\n",
     set_on_node((0,), "anchor", "x"), "- &x\n  a: |\n    x\n\n- 1\n"),
    ("deleted last block of a nested mapping keeps the blank line after it", "m:\n  a: 1\n\n  b: |\n    x\n\nn: 2\n",
     delete("m", "b"), "m:\n  a: 1\n\nn: 2\n"),
    ("deleted last block of keep chomping takes its empty lines", "m:\n  a: 1\n  b: |+\n    x\n\nn: 2\n",
     delete("m", "b"), "m:\n  a: 1\nn: 2\n"),
    # A rewritten block keeps its body's column; a comment alone is written
    # on its header and leaves the body as it was.
    ("rewritten vault value keeps its column", "a: !vault |\n          x\n          y\n",
     set_on_node(("a",), "value", "p\nq\n"), "a: !vault |\n          p\n          q\n"),
    ("rewritten folded block keeps its column", "a: >\n    x\n    y\nb: 1\n", assign("a", "p q\n"),
     "a: >\n    p q\nb: 1\n"),
    ("block emptied has no body line", "a: |\n  x\nb: 1\n", assign("a", ""), "a: |-2\nb: 1\n"),
    ("rewritten block under an indentation indicator keeps its column", "a: |4\n      x\nb: 1\n",
     assign("a", "  y\n"), "a: |4\n      y\nb: 1\n"),
    ("rewritten block whose body begins with a tab keeps its column", "a: |\n    \tx\nb: 1\n", assign("a", "\ty\n"),
     "a: |\n    \ty\nb: 1\n"),
    ("comment on a block scalar leaves its body", "a: |\n    x\n    y\n\nb: 1\n",
     set_on_node(("a",), "comment", "c"), "a: | # c\n    x\n    y\n\nb: 1\n"),
    ("comment replaced on a block scalar's header", "a: !t >-  # old\n      x\nb: 1\n",
     set_on_node(("a",), "comment", "new"), "a: !t >- # new\n      x\nb: 1\n"),
    ("comment removed from a block scalar's header", "- |2+ # old\n    x\n\n- 1\n",
     set_on_node((0,), "comment", None), "- |2+\n    x\n\n- 1\n"),
    # A block scalar the writer places stands deeper than the comment and
    # white space lines that follow it, which would otherwise join it.
    ("new block above a deeper comment", "m:\n  k: 1\n    # deeper comment\n", assign("m", "p", "a\n"),
     "m:\n  k: 1\n  p: |\n     a\n    # deeper comment\n"),
    ("new block above a line of spaces", "a:\n  b: 1\n     \n", assign("a", "n", "x\n"),
     "a:\n  b: 1\n  n: |\n     x\n     \n"),
    ("block replacing a sequence above a comment", "nested:\n- a\n- b\n  # trailing\nz: 1\n", assign("nested", "x\ny"),
     "nested: |-\n   x\n   y\n  # trailing\nz: 1\n"),
    # Entries added to a mapping and to a mapping inside it go in the order
    # of the text: the inner ones first.
    ("additions to a mapping and to its last value", "A:\n  o:\n    r: 1\n\n", two_additions,
     "A:\n  o:\n    r: 1\n    y: |+\n      a\n\n  x: 1\n"),
    # Lone CR line breaks are line breaks: nothing after them is lost, and
    # new lines end as the text's first line does.
    ("value before a lone CR", "a: 1\rb: 2\r", assign("a", 5), "a: 5\rb: 2\r"),
    ("deleted entry before a lone CR", "a: 1\rb: 2\r", delete("a"), "b: 2\r"),
    ("whole document in lone CR breaks", "# h\r---\rk:\r- v\r# foot\r", assign("k", [None]),
     "# h\r---\rk:\r-\r# foot\r"),
    ("entry added after lone CRs", "a: 1\rb: 2\r", assign("c", 3), "a: 1\rb: 2\rc: 3\r"),
    # An empty item that ends a block sequence lies past the sequence's
    # range, and is still an item of it.
    ("deleted empty last item", "- a\n-\n", delete(1), "- a\n"),
    ("filled empty last item", "- a\n-\n", assign(1, 5), "- a\n- 5\n"),
    ("every item deleted before an unterminated empty item", "- a\n-", delete_all, "[]\n"),
    ("root replaced before a trailing empty item", "k0:\n- a\n-\n", set_on_node((), "value", "x"), "x\n"),
    ("entry added after a value ending in an empty item", "k:\n- a\n-\n", assign("j", 1), "k:\n- a\n-\nj: 1\n"),
    # A one-pair mapping in a flow sequence ends with its colon when its
    # value is missing: the value is written after it, and the colon stays
    # with the pair wherever the pair is written.
    ("value set in a one-pair mapping without one", "[a:]\n", assign(0, "a", 1), "[a: 1]\n"),
    ("collection set in a one-pair mapping without a value", "[a:]\n", assign(0, "a", {"k": 1}), "[{a: {k: 1}}]\n"),
    ("one-pair mapping without a value beside a deleted item", "x: [a:, b]\n", delete("x", 1), "x: [a:]\n"),
    ("flow value filled over the blanks before a comma", "{a: , b: 2}\n", assign("a", 1), "{a: 1, b: 2}\n"),
    # A colon right after an alias would be read into its name.
    ("alias made of a block key", "a: &src x\n&k tk: tv\n", alias_of_key("src"), "a: &src x\n*src : tv\n"),
    ("alias made of a flow key", "a: &src x\nf: {&k tk: tv}\n", alias_of_key("src"), "a: &src x\nf: {*src : tv}\n"),
    # An item's head comments stand above its dash's line: editing it
    # changes its own line only.
    ("item below a comment line", 'l:\n - a\n## c\n - b\n - [ 1 ]\n - "q"  # z\n', assign("l", 1, "B"),
     'l:\n - a\n## c\n - B\n - [ 1 ]\n - "q"  # z\n'),
    ("item below a blank and a comment line", "l:\n  - a\n\n  # c\n  - b\n", assign("l", 1, "B"),
     "l:\n  - a\n\n  # c\n  - B\n"),
    # A block of keep chomping an edit wrote would take the empty lines
    # below comment lines cleared after it, as a loaded one would.
    ("head cleared below a new block of keep chomping", "a:\n  k: v\n# note\n\nb: 1\n",
     both(assign("a", "k", "x\n\n"), set_on_node(("b",), "comment_before", None)), "a:\n  k: |+\n    x\n\nb: 1\n"),
    # So would a loaded one take those below the document's feet.
    ("document foot cleared below a block of keep chomping", "a:\n  k: |+\n    t\n\n# f\n\n",
     set_on_node((), "comment_after", None), "a:\n  k: |+\n    t\n\n"),
    # A document written whole keeps the lines before its content as they
    # stand: directives, the comments above its marker, the marker with its
    # comment, and the head lines below it with their blank lines.
    ("whole document below a head above its marker", "# h\n---\n# c\n\nk:\n- v\n# foot\n", assign("k", [None]),
     "# h\n---\n# c\n\nk:\n-\n# foot\n"),
    ("whole later document below a head above its marker", "x: 1\n# h\n---\n# c\n\nk:\n- v\n# foot\n",
     assign(1, "k", [None]), "x: 1\n# h\n---\n# c\n\nk:\n-\n# foot\n"),
    # Lines a removal leaves come to follow what an edit writes before them:
    # a new block stands deeper than their comments, and a foot goes below
    # them at its own column, never over lines the removal takes.
    ("block added after a removal stands below the deeper comment it leaves", "a: 1\nb: 2\n    # deep\n",
     delete_then_assign(("b",), ("n",), "m\n"), "a: 1\nn: |\n     m\n    # deep\n"),
    ("document foot set after its last entry is removed below a block", "a: |\n  x\nb:\n  - 1\n    # below\n",
     delete_then_comment(("b",), (), "comment_after", "f"), "a: |\n  x\n# f\n"),
    # The spacing of a comment after a quoted scalar counts from its
    # closing quote.
    ("quoted item below a head emptied keeps its comment's spacing", 's:\n- v8\n# n\n- "x"  # c\n',
     set_on_node(("s", 1), "value", None), "s:\n- v8\n# n\n-  # c\n"),
    # Comment lines after a block collection at its column or deeper are
    # its foot: a new one written last above another node's foot stands
    # deeper than that foot, a sequence one step in from its key.
    ("sequence added above the document's foot", "a: 1\n# foot\n", assign("new", [1]),
     "a: 1\nnew:\n  - 1\n# foot\n"),
    ("sequence added above the document's foot, written whole", "a: 1\n# foot\n",
     both(assign("new", [1]), set_on_node((), "anchor", "r")), "&r\na: 1\nnew:\n  - 1\n# foot\n"),
    ("sequence added above a foot set on the document", "a: 1\n",
     both(assign("new", [1]), set_on_node((), "comment_after", "f")), "a: 1\nnew:\n  - 1\n# f\n"),
    ("sequence added above an inner mapping's foot", "a:\n  b: 1\n  # foot\n", assign("a", "new", [1]),
     "a:\n  b: 1\n  new:\n    - 1\n  # foot\n"),
    ("scalar replaced by a sequence above the document's foot", "a: 1\nk: x\n# foot\n", assign("k", [1]),
     "a: 1\nk:\n  - 1\n# foot\n"),
    ("sequence in the last entry left above the foot by a removal", "a: x\nb: 1\n# foot\n",
     both(assign("a", [1]), delete("b")), "a:\n  - 1\n# foot\n"),
    ("sequence written after an empty value above its comment, the document's foot", "top1: v2\ntop5:  # c6",
     assign("top5", [None]), "top1: v2\ntop5:\n  -\n# c6\n"),
    # The feet of what a root held go with it, or are written with their
    # collections: a sequence written last stands at its key's column.
    ("root replaced above the feet of what it held", "a: 1\nb:\n- x\n# f\n",
     set_on_node((), "value", {"c": [1]}), "c:\n- 1\n"),
    ("root written again above a foot it writes after its collection", "a: 1\nb:\n- x\n# f\n",
     both(set_on_node((), "anchor", "r"), assign("c", [1])), "&r\na: 1\nb:\n- x\n# f\nc:\n- 1\n"),
    ("mapping added above a deeper foot", "a: 1\n  # deep foot\n", assign("new", {"k": 1}),
     "a: 1\nnew:\n   k: 1\n  # deep foot\n"),
    # Before a later entry such lines are its head: the sequence keeps its
    # place, as does one that took over the foot of the sequence it replaced.
    ("sequence added above the next entry's head", "a:\n  b: 1\n# h\nz: 1\n", assign("a", "new", [1]),
     "a:\n  b: 1\n  new:\n  - 1\n# h\nz: 1\n"),
    ("sequence replacing one that holds the foot", "a: 1\nb:\n- x\n# f\n", assign("b", [1]), "a: 1\nb:\n- 1\n# f\n"),
    ("sequence replacing a mapping above the next entry's head", "a:\n  k: 1\n# h\nb: 2\n", assign("a", [1]),
     "a:\n- 1\n# h\nb: 2\n"),
    # The empty lines after a block scalar that does not keep them are the
    # next entry's blank lines: they stay when what holds the block is
    # replaced, and when the block is written again from its text.
    ("empty line after a block in a replaced sequence", "top:\n- k:\n  - |-\n    x\n\n  j: v\n",
     assign("top", 0, "k", None), "top:\n- k:\n\n  j: v\n"),
    ("empty line after a block in a mapping replaced by a scalar", "k:\n  a: |-\n    x\n\nj: v\n", assign("k", 1),
     "k: 1\n\nj: v\n"),
    ("empty line after a block written again with an anchor", "k: |-\n  x\n\nj: v\n",
     both(set_on_node((), "anchor", "r"), set_on_node(("k",), "anchor", "a")), "&r\nk: &a |-\n  x\n\nj: v\n"),
    ("empty line after a block kept as loaded in a document written whole", "k: |-\n  x\n\n# c\nj: v\n",
     set_on_node((), "anchor", "r"), "&r\nk: |-\n  x\n\n# c\nj: v\n"),
    ("head set over a comment line a removal moved below a block", "r:\n  a: |\n    t\n  b: v\n    # deep\nz: 1\n",
     delete_then_comment(("r", "b"), ("z",), "comment_before", "h"), "r:\n  a: |\n    t\n  # h\nz: 1\n"),
    ("document foot cleared where a head cleared below removals writes the root again",
     "a: 1\n  # deep\nb: 2\nc: 3\n# f\n",
     both(delete("c"), set_on_node(("b",), "comment_before", None), set_on_node((), "comment_after", None)),
     "a: 1\nb: 2\n"),
    ("head cleared from a comment line a removal moved below a block of keep chomping",
     "r:\n  a: |+\n    t\n\n  b: v\n\n    # deep\n\nz: 1\n",
     delete_then_comment(("r", "b"), ("z",), "comment_before", None), "r:\n  a: |+\n    t\n\nz: 1\n"),
    # A block scalar's text ends with its line break: a comment line after
    # it, shallower than its body, is no comment of its last line.
    ("block replaced by a mapping above a shallower comment", "keep: |\n  text\n # Trail\n",
     set_on_node(("keep",), "value", {"a": 1}), "keep:\n  a: 1\n # Trail\n"),
    # A block mapping replaced by a scalar is written with its entry, as a
    # sequence is; a scalar below its key stays there.
    ("block mapping replaced by a scalar", "a:\n  h: 1\nb: 2\n", assign("a", "x"), "a: x\nb: 2\n"),
    ("block mapping with a quoted first key replaced by a scalar", "a:\n  'h''': 1\nb: 2\n", assign("a", 1),
     "a: 1\nb: 2\n"),
    ("scalar below its key replaced by a scalar", "a:\n  h 1\nb: 2\n", assign("a", "x"), "a:\n  x\nb: 2\n"),
    # A value at its key's column cannot begin with properties.
    ("anchor on a value at its key's column", "k:\nv\nj: 1\n", set_on_node(("k",), "anchor", "a"),
     "k: &a v\nj: 1\n"),
    # A value that kept the comment of its key's line as a head and one of
    # its own: each stays on its line when the value is replaced.
    ("value replaced below its key's comment keeps its own", "a: 1\nkey: # intro\n  value # trailing\n",
     assign("key", "new"), "a: 1\nkey: # intro\n  new # trailing\n"),
    ("value replaced below its key's comment and a head line", "key: # intro\n  # h\n  value # trailing\n",
     assign("key", "new"), "key: # intro\n  # h\n  new # trailing\n"),
    ("block of keep chomping replaced by a mapping above the next entry's head",
     "m:\n  k: |+\n    x\n\n  # head j\n  j: 1\n", assign("m", "k", {"q": 1}), "m:\n  k:\n    q: 1\n  # head j\n  j: 1\n"),
    # The foot of a collection an edit empties stays after it unless it is
    # cleared, before or after the removal.
    ("foot cleared on a sequence then emptied", "j: 1\nk:\n  - a\n  # f\n",
     delete_then_comment(("k", 0), ("k",), "comment_after", None), "j: 1\nk: []\n"),
    ("foot cleared on a mapping before it is emptied", "j: 1\nk:\n  a: 1\n  # f\n# r\n",
     lambda document: (set_on_node(("k",), "comment_after", None)(document), delete("k", "a")(document)),
     "j: 1\nk: {}\n# r\n"),
    ("foot of an emptied sequence kept", "j: 1\nk:\n- a\n# f\n", delete("k", 0), "j: 1\nk: []\n# f\n"),
    # So is one set before it is emptied, where the loaded one stands.
    ("foot set on a sequence then emptied", "a: 1\nb:\n  - x\n", both(set_on_node(("b",), "comment_after", "f"),
                                                                    delete("b", 0)), "a: 1\nb: []\n  # f\n"),
    ("foot set on a sequence at column 0 then emptied", "a: 1\nb:\n- x\n",
     both(set_on_node(("b",), "comment_after", "f"), delete("b", 0)), "a: 1\nb: []\n# f\n"),
    ("foot set on a mapping then emptied", "a: 1\nb:\n  k: x\n",
     both(set_on_node(("b",), "comment_after", "f"), delete("b", "k")), "a: 1\nb: {}\n  # f\n"),
    # A collection replaced takes its feet with it, and those of the
    # collections in it, unless the node replacing it can hold them (a
    # root, a block collection with entries).
    ("foot of a sequence replaced by a scalar", "a: 1\nb:\n- x\n# f\n", set_on_node(("b",), "value", "y"),
     "a: 1\nb: y\n"),
    ("foot of a sequence replaced, the root's cleared", "a: 1\nb:\n- x\n# f\n",
     both(set_on_node(("b",), "value", "y"), set_on_node((), "comment_after", None)), "a: 1\nb: y\n"),
    ("foot of a sequence replaced by an empty one", "a: 1\nb:\n- x\n# f\n", set_on_node(("b",), "value", []),
     "a: 1\nb: []\n"),
    ("foot of a nested sequence replaced with its mapping", "a: 1\nb:\n  k:\n  - x\n  # f\n",
     set_on_node(("b",), "value", "y"), "a: 1\nb: y\n"),
    ("foot of an inner sequence when the root is replaced", "a: 1\nb:\n- x\n# f\n", set_on_node((), "value", "y"),
     "y\n"),
    ("root foot kept when the root is replaced", "a: 1\nb:\n  - x\n# f\n", set_on_node((), "value", "y"),
     "y\n# f\n"),
    ("foot of an inner sequence when the root becomes a mapping", "a: 1\nb:\n- x\n# f\n",
     set_on_node((), "value", {"z": 1}), "z: 1\n"),
    # The comment after the last value of a collection replaced as a root
    # was that value's: it goes with it, on a block scalar's header too.
    ("root replaced by an empty sequence drops its last value's comment", "a: 1\nb: v  # c\n",
     set_on_node((), "value", []), "[]\n"),
    ("root replaced by a scalar drops its last value's comment", "a: 1\nb: v  # c\n", set_on_node((), "value", "s"),
     "s\n"),
    ("root replaced by a block drops the comment of its first value's header", "k: |  # c5\n    t\n",
     set_on_node((), "value", "a \n"), "|\n  a \n"),
    # A root that became a scalar or an empty flow collection takes a foot.
    ("foot on a root replaced by an empty sequence", "a: 1\n",
     both(set_on_node((), "value", []), set_on_node((), "comment_after", "note")), "[]\n# note\n"),
    ("foot on a root replaced by an empty mapping", "a: 1\n",
     both(set_on_node((), "value", {}), set_on_node((), "comment_after", "note")), "{}\n# note\n"),
    ("foot on a root replaced by a scalar", "a: 1\n",
     both(set_on_node((), "comment_after", "note"), set_on_node((), "value", "x")), "x\n# note\n"),
    # A foot on a root block scalar without content would be its text.
    ("foot on a root folded block without a body", ">\n", set_on_node((), "comment_after", "note"),
     ">-2\n# note\n"),
    ("foot on a root literal block without a body", "|\r\n", set_on_node((), "comment_after", "note"),
     "|-2\r\n# note\r\n"),
    # A scalar that ends the text may end with what reads as an empty
    # value's comment: it is its text, which a foot set leaves whole.
    ("foot below a block whose last line reads as an empty value's comment", "x: 1\nb: |\n  k:  # x\n",
     set_on_node((), "comment_after", "f"), "x: 1\nb: |\n  k:  # x\n# f\n"),
    ("foot below a quoted scalar whose last line reads as an empty value's comment", 'x: 1\nb: "a\n  k: # x"\n',
     set_on_node((), "comment_after", "f"), 'x: 1\nb: "a\n  k: # x"\n# f\n'),
    # An empty block of keep chomping before a comment line no deeper than
    # its key is its loaded text again where its mapping is written again.
    ("untouched empty kept block before a comment", "k:\n- v\nj: |+\n# c\n",
     both(set_on_node(("k", 0), "value", [1]), set_on_node(("k", 0), "comment_after", "f")),
     "k:\n-\n  - 1\n  # f\nj: |+\n# c\n"),
    ("untouched empty kept folded block before a comment", "m:\n  k:\n  - v\n  j: >+\n# c\n",
     both(set_on_node(("m", "k", 0), "value", [1]), set_on_node(("m", "k", 0), "comment_after", "f")),
     "m:\n  k:\n  -\n    - 1\n    # f\n  j: >+\n# c\n"),
    # An entry written again with a head set on its key leaves the other
    # entries as they stand, trailing blanks included; where a parent is
    # written again, its untouched lines keep them too.
    ("entry written again below a head set", "a: 1\nb: x\nc: d \n",
     both(set_on_node(("b",), "comment_before", "h"), set_on_node(("b",), "value", {"z": 1})),
     "a: 1\n# h\nb:\n  z: 1\nc: d \n"),
    ("entry written again below a head set in CR LF", 'a: 1\r\nb: x\r\nc: &x "d" \r\nk: *x\r\n',
     both(set_on_node(("b",), "comment_before", ""), set_on_node(("b",), "value", {"z": None})),
     'a: 1\r\n#\r\nb:\r\n  z:\r\nc: &x "d" \r\nk: *x\r\n'),
    ("sequence written again keeps trailing blanks", "l:\n- 1\n- x\n- d \n- [e] \t\n",
     both(set_on_node(("l", 1), "comment_before", "h"), set_on_node(("l", 1), "value", {"z": 1})),
     "l:\n- 1\n# h\n- z: 1\n- d \n- [e] \t\n"),
    ("whole document after directives and a marker comment", "%YAML 1.2\n# h\n--- # m\n# c\n\nk:\n- v\n# foot\n",
     assign("k", [None]), "%YAML 1.2\n# h\n--- # m\n# c\n\nk:\n-\n# foot\n"),
]


@pytest.mark.parametrize("name, text, edit, expected", EXACT, ids=[row[0] for row in EXACT])
def test_edit_writes_exactly(name, text, edit, expected):
    document = quendrile.loads(text, option=RT)
    edit(document)
    written = document.to_yaml().decode()
    assert written == expected
    assert quendrile.loads(written, option=RT).to_dict() == document.to_dict()


# (loaded text, edit, path, the node's foot after the edit): what the text
# written above holds. A collection emptied keeps its foot; one replaced
# keeps it only where the new node can hold one.
FEET_HELD = [
    ("a: 1\nb:\n  - x\n", both(set_on_node(("b",), "comment_after", "f"), delete("b", 0)), ("b",), "f"),
    ("a: 1\nb:\n- x\n# f\n", set_on_node(("b",), "value", "y"), ("b",), None),
    ("a: 1\nb:\n- x\n# f\n", assign("b", []), ("b",), None),
    ("a: 1\nb:\n- x\n# f\n", assign("b", [1]), ("b",), "f"),
    ("a: 1\n# f\n", set_on_node((), "value", "y"), (), "f"),
]


@pytest.mark.parametrize("text, edit, path, foot", FEET_HELD)
def test_feet_held_as_written(text, edit, path, foot):
    document = quendrile.loads(text, option=RT)
    edit(document)
    assert at(document.node, path).comment_after == foot


# (name, loaded text, edit): texts whose written form may be any that reads
# back as the document's values.
READS_BACK = [
    # Written whole: a kept block's lone CR breaks would join the line feeds
    # written after them.
    ("document written whole after lone CRs", "k0: |+\r  a\r\rk1: 1\r", set_on_node((), "comment_after", "f")),
    ("added block of keep chomping beside a deleted entry", "m:\n  a: 1\n  b: 2\n\nn: 1\n",
     delete_then_assign(("m", "b"), ("m", "c"), "a\n\n")),
    ("loaded block in a rewritten entry above a deeper comment", "k0:\n- >-\n    x\n- >-\n    y\n-\n      # c\nk1: 1\n",
     delete_then_comment(("k0", 2), ("k0", 0), "comment_before", "n")),
    ("comment above an entry after lone CRs", "k0: |+\r  a\r\rk1: 1\r", set_on_node(("k1",), "comment_before", "f")),
    # The cleared lines ended a block of keep chomping above the empty lines.
    ("cleared head between a kept block and empty lines", "a: |+\n  x\n# n\n\nb: 1",
     set_on_node(("b",), "comment_before", None)),
    ("cleared nested head after a kept block", "t:\n  k:\n    b: |+\n      x\n    # n\n\n    c: 1\n",
     set_on_node(("t", "k", "c"), "comment_before", None)),
    ("document foot after a block of keep chomping that now ends an unterminated text", "x: 1\nb: v",
     lambda document: (assign("b", "a\n\n")(document), set_on_node((), "comment_after", "f")(document))),
    ("document foot after the unterminated last entry is deleted behind a kept block", "a: |+\n  x\nb: 1",
     lambda document: (delete("b")(document), set_on_node((), "comment_after", "")(document))),
    ("nested foot after the unterminated last entry is deleted behind a kept block",
     "t:\n  a: 1\n  k: |+\n    x\n  b: 2",
     lambda document: (delete("t", "b")(document), set_on_node(("t",), "comment_after", "")(document))),
    ("document foot after an entry added behind an unterminated block", "a: 1\nb: |\n  x",
     lambda document: (assign("new", None)(document), set_on_node((), "comment_after", "")(document))),
]


@pytest.mark.parametrize("name, text, edit", READS_BACK, ids=[row[0] for row in READS_BACK])
def test_edit_reads_back(name, text, edit):
    document = quendrile.loads(text, option=RT)
    edit(document)
    written = document.to_yaml()
    assert quendrile.loads(written, option=RT).to_dict() == document.to_dict()
    assert quendrile.loads(written) == document.to_dict()


def test_included_file_takes_additions_in_text_order(tmp_path):
    (tmp_path / "a.yaml").write_text("o:\n  r: 1\n\n")
    root = "A: !include a.yaml\n"
    (tmp_path / "root.yaml").write_text(root)
    document = quendrile.loads(root, option=RT | quendrile.OPT_INCLUDES, include_dir=str(tmp_path),
                               root_path=str(tmp_path / "root.yaml"))
    two_additions(document)
    written = quendrile.dump_includes_map(document)[str(tmp_path / "a.yaml")]
    assert written == b"o:\n  r: 1\n  y: |+\n    a\n\nx: 1\n"
    assert quendrile.loads(written) == document.to_dict()["A"]


# (included file, edit below its directive, the file written): its text
# ends with its feet as a lone document's does.
INCLUDED_FEET = [
    ("a: 1\nb:\n- x\n# f\n", set_on_node(("A", "b"), "value", "y"), "a: 1\nb: y\n"),
    ("a: 1\nb:\n  - x\n", both(set_on_node(("A", "b"), "comment_after", "f"), delete("A", "b", 0)),
     "a: 1\nb: []\n  # f\n"),
    ("x:\n  a: 1\n  b: v  # c\n", set_on_node(("A", "x"), "value", []), "x: []\n"),
]


@pytest.mark.parametrize("included, edit, expected", INCLUDED_FEET)
def test_included_file_feet(tmp_path, included, edit, expected):
    (tmp_path / "a.yaml").write_text(included)
    root = "A: !include a.yaml\n"
    (tmp_path / "root.yaml").write_text(root)
    document = quendrile.loads(root, option=RT | quendrile.OPT_INCLUDES, include_dir=str(tmp_path),
                               root_path=str(tmp_path / "root.yaml"))
    edit(document)
    assert quendrile.dump_includes_map(document)[str(tmp_path / "a.yaml")].decode() == expected
