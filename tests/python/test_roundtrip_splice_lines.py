"""Exact texts the splice writer writes for deletions, block scalars and
the entries it places: the lines around an edit stay as loaded, and every
written text reads back as the document's values."""

import pytest

import quendrile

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
    def edit(document):
        node = document.node
        for step in path:
            node = node[step]
        setattr(node, attribute, value)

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
    ("deleted entry keeps the deeper comment after the entry before", "b: 2\n  # foot of b\nq: 4\np: 3\n",
     delete("q"), "b: 2\n  # foot of b\np: 3\n"),
    ("deleted entry after a block of keep chomping takes the empty lines after it",
     "a:\n  n: |+\n    last\n\n  f: x\n\nb: 1\n", delete("a", "f"), "a:\n  n: |+\n    last\n\nb: 1\n"),
]


@pytest.mark.parametrize("name, text, edit, expected", EXACT, ids=[row[0] for row in EXACT])
def test_edit_writes_exactly(name, text, edit, expected):
    document = quendrile.loads(text, option=RT)
    edit(document)
    written = document.to_yaml().decode()
    assert written == expected
    assert quendrile.loads(written, option=RT).to_dict() == document.to_dict()
