"""Random edits of the YAML test suite's inputs: every text a round-trip
document writes reads back to the document's own value.

The oracle is the document itself (`to_dict()` before writing), so any
stream the loader accepts can be used, with complex keys, tags, anchors and
flow collections. The inputs are mutated (indented, nested under a key,
CRLF, no final line break, a trailing comment) before the edits, so that
the writer meets columns and line endings the suite alone does not show.
"""

import math

import hypothesis.strategies as st
from hypothesis import HealthCheck, event, given, settings

import quendrile
from test_conformance import suite_cases
from test_roundtrip_edits_model import COMMENTS, NAMES, values

RT = quendrile.OPT_ROUND_TRIP

# Texts that change meaning where they stand: markers and directives at
# column 0, indicators, keywords, line breaks in every position.
RISKY_TEXTS = [
    "--- a", "... a", "---", "...", "%x", "% y", ":", ": x", "a:", "- x", "? x", "# x", "x #y",
    "a\nb", "a\n", "a\n\n", "\n", " a\n b", "a\n  b\n", "last\n\n\n", "\ta", "a \n", "|", ">", "null",
]
edit_values = st.one_of(values, st.sampled_from(RISKY_TEXTS))


def _suite_texts():
    texts = []
    for _, directory in suite_cases():
        data = (directory / "in.yaml").read_bytes()
        if b"%TAG !! " in data:
            # Round-trip values read "!!" as the core handle whatever %TAG
            # says, the plain road as the redefined one: the two disagree
            # before any edit.
            continue
        try:
            quendrile.loads_all(data)
            quendrile.loads(data, option=RT).to_dict()
        except (quendrile.QuendrileError, ValueError, UnicodeDecodeError):
            continue
        texts.append(data)
    return texts


# Texts whose edits once wrote text that read back otherwise; they join the
# suite's inputs.
FIXED_TEXTS = [
    b"  --- a\n",
    b"  ... a # c\n",
    b"   %YAML 1.2\n   --- text\n",
    b"k:\n  ::\nl: [ ::vector ]\n",
    b"%TAG !e! tag:example.com,2000:app/\n---\n!e!foo \"bar\"\n",
    b"a: [!!str x, y]\nb: !!str\n",
    b"a: |+\n  x\n  ",
    b"a: |\n  x",
    b"foo: 1\n\nbar: 2\n",
    b"run: |\n  echo a\n  echo b\nq: \"x\"\ns: 'y'\nf: >-\n  folded\n",
]

SUITE_TEXTS = _suite_texts() + FIXED_TEXTS


def _mutate(data, how):
    if how == "indent":
        return b"".join(b"   " + line if line.strip() else line for line in data.splitlines(keepends=True))
    if how == "nest":
        return b"nested:\n" + b"".join(b"  " + line if line.strip() else line for line in data.splitlines(keepends=True))
    if how == "crlf":
        return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    if how == "no-final-break":
        return data.rstrip(b"\n")
    if how == "comment":
        return data + (b"" if data.endswith(b"\n") or not data else b"\n") + b"# trailing\n"
    return data


def _comparable(value):
    """NaN equal to itself, so that values holding it compare."""
    if isinstance(value, float) and math.isnan(value):
        return "<nan>"
    if isinstance(value, list):
        return [_comparable(item) for item in value]
    if isinstance(value, dict):
        return {key: _comparable(item) for key, item in value.items()}
    return value


def _paths(tree, prefix=()):
    """Paths of every node a path can address, containers marked."""
    yield prefix, tree.kind
    if tree.kind == "sequence":
        for i, item in enumerate(tree.value):
            yield from _paths(item, prefix + (i,))
    elif tree.kind == "mapping":
        for key, item in tree.value:
            if isinstance(key.value, str) and key.kind == "scalar":
                yield from _paths(item, prefix + (key.value,))


def _container(document, path):
    target = document
    for step in path:
        target = target[step]
    return target


def _node(document, path):
    node = document.node
    for step in path:
        node = node[step]
    return node


def _edit(document, paths, data):
    path, kind = data.draw(st.sampled_from(paths))
    what = data.draw(st.sampled_from(["value", "assign", "delete", "comment", "anchor", "alias"]))
    if what in ("assign", "delete"):
        if kind not in ("mapping", "sequence"):
            return
        view = _container(document, path)
        if kind == "sequence":
            if len(view) == 0:
                return
            key = data.draw(st.integers(0, len(view) - 1))
        else:
            children = [p[-1] for p, _ in paths if len(p) == len(path) + 1 and p[:-1] == path]
            key = data.draw(st.sampled_from(["new", *children]))
        if what == "assign":
            view[key] = data.draw(edit_values)
        else:
            del view[key]
        return
    node = _node(document, path)
    if what == "value":
        node.value = data.draw(edit_values)
    elif what == "comment":
        which = data.draw(st.sampled_from(["comment", "comment_before", "comment_after"]))
        setattr(node, which, data.draw(st.sampled_from(COMMENTS)))
    elif what == "anchor":
        node.anchor = data.draw(st.one_of(st.none(), st.sampled_from(NAMES)))
    else:
        node.make_alias(data.draw(st.sampled_from(NAMES)))


def check_reloads(document):
    text = document.to_yaml()
    expected = _comparable(document.to_dict())
    reloaded = quendrile.loads(text, option=RT)
    assert _comparable(reloaded.to_dict()) == expected, text
    plain = quendrile.loads_all(text)
    assert _comparable(plain if len(plain) != 1 else plain[0]) == expected, text


@settings(max_examples=400, deadline=None, suppress_health_check=list(HealthCheck))
@given(
    data=st.data(),
    # The fixed texts are drawn about as often as all the others together.
    index=st.one_of(
        st.integers(0, len(SUITE_TEXTS) - 1),
        st.integers(len(SUITE_TEXTS) - len(FIXED_TEXTS), len(SUITE_TEXTS) - 1),
    ),
    mutation=st.sampled_from(["none", "indent", "nest", "crlf", "no-final-break", "comment"]),
    steps=st.integers(1, 4),
)
def test_edited_suite_documents_read_back_as_their_value(data, index, mutation, steps):
    text = _mutate(SUITE_TEXTS[index], mutation)
    try:
        document = quendrile.loads(text, option=RT)
        document.to_dict()
    except (quendrile.QuendrileError, ValueError):
        event("mutation refused by the loader")
        return
    if len(quendrile.loads_all(text)) != 1 or document.to_tree() is None:
        event("not one document")  # streams are written by the stream writer
        return
    for _ in range(steps):
        paths = list(_paths(document.to_tree()))
        try:
            _edit(document, paths, data)
        except (ValueError, KeyError, TypeError, IndexError) as refused:
            event(f"refused: {type(refused).__name__}")  # nothing changed; the text must still read back
        check_reloads(document)
