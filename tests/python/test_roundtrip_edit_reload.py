"""Random edits of the YAML test suite's inputs: every text a round-trip
document writes reads back to the document's own value.

The oracle is the document itself (`to_dict()` before writing), so any
stream the loader accepts can be used, with complex keys, tags, anchors and
flow collections. The inputs are mutated (indented, nested under a key,
CRLF, no final line break, a trailing comment) before the edits, so that
the writer meets columns and line endings the suite alone does not show.

A second test edits texts shaped like configuration files (config_texts.py):
comments set and cleared on every kind of node, entries deleted next to
comment and blank lines, values replaced; besides reading back, every line
outside the top-level entries the edits touched must stay as it was.

QUENDRILE_EDIT_RELOAD_EXAMPLES sets the number of examples of both (for long
runs by hand, e.g. several processes with `-p no:randomly`, each drawing its
own random examples).
"""

import math
import os
import re

import hypothesis.strategies as st
from hypothesis import HealthCheck, event, given, note, settings

import quendrile
from config_texts import Shapes, config_texts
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


EXAMPLES = os.environ.get("QUENDRILE_EDIT_RELOAD_EXAMPLES")


def examples(default):
    return int(EXAMPLES) if EXAMPLES else default


@settings(max_examples=examples(400), deadline=None, suppress_health_check=list(HealthCheck))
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


# -- configuration-shaped texts ------------------------------------------------

EVERYTHING = None  # an edit that may write the whole text

# Shapes whose edits the writer still mishandles (docs/writeback.md,
# Limits), left out of the texts until it does not: a comment after an
# empty value ("k: # c"), which the composer gives to the next entry or
# the document's foot, and comment lines deeper than the entries, which
# removal and rewritten parents do not always keep where they stood.
CONFIG_SHAPES = Shapes(deeper_comments=False, commented_empty_values=False)

KEEP_HEADER = re.compile(rb"[|>][0-9]?\+")


def _writes_kept_block(value):
    """The value holds a str written as a block scalar of keep chomping."""
    if isinstance(value, str):
        return value.endswith("\n\n") or value == "\n"
    if isinstance(value, list):
        return any(_writes_kept_block(item) for item in value)
    if isinstance(value, dict):
        return any(_writes_kept_block(item) for item in value.values())
    return False


def _and_next(remaining, key, value):
    """`key`, and the entry after it when the value may take the blank lines
    before that entry (rule kept-lines)."""
    if not _writes_kept_block(value) or key not in remaining:
        return {key}
    at = remaining.index(key)
    return set(remaining[at:at + 2])


def _config_edit(document, remaining, data, kinds, keep_blocks):
    """One random edit, its kind added to `kinds`; returns the top-level keys
    whose lines it may change (the head and foot lines of the file belong to
    the first and last key), or EVERYTHING. With `keep_blocks` a deletion
    may also take the empty lines above the next entry, which a kept block
    of keep chomping before the gap would read (rule removed-entries)."""
    paths = list(_paths(document.to_tree()))
    path, kind = data.draw(st.sampled_from(paths))
    what = data.draw(st.sampled_from(["value", "assign", "delete", "delete", "comment", "comment", "comment"]))
    kinds.add(what)
    if what == "comment":
        which = data.draw(st.sampled_from(["comment", "comment_before", "comment_after"]))
        text = data.draw(st.sampled_from(COMMENTS))
        note(f"node {list(path)}.{which} = {text!r}")
        setattr(_node(document, path), which, text)
        if path:
            return {path[0]}
        return {remaining[0], remaining[-1]}
    if what == "value":
        value = data.draw(edit_values)
        note(f"node {list(path)}.value = {value!r}")
        _node(document, path).value = value
        return _and_next(remaining, path[0], value) if path else EVERYTHING
    if kind not in ("mapping", "sequence"):
        return set()
    view = _container(document, path)
    if kind == "sequence":
        if len(view) == 0:
            return set()
        key = data.draw(st.integers(0, len(view) - 1))
    else:
        children = [p[-1] for p, _ in paths if len(p) == len(path) + 1 and p[:-1] == path]
        key = data.draw(st.sampled_from(["new", *children]))
    value = None
    if what == "assign":
        if key == "new" and "new" not in view:
            kinds.add("addition")
        value = data.draw(edit_values)
        note(f"document{''.join(f'[{step!r}]' for step in path)}[{key!r}] = {value!r}")
        view[key] = value
    else:
        note(f"del document{''.join(f'[{step!r}]' for step in path)}[{key!r}]")
        del view[key]
        if len(path) == 1 and len(view) == 0:
            return EVERYTHING  # a collection emptied of its entries is written by its parent, here the root
    if what == "delete" and keep_blocks:
        top = path[0] if path else key
        at = remaining.index(top)
        if not path:
            remaining.remove(key)
        return set(remaining[at:at + 2]) | {top}
    if path:
        return _and_next(remaining, path[0], value)
    if what == "delete":
        remaining.remove(key)
        return {key}
    return _and_next(remaining, key if key in remaining else remaining[-1], value)


def _last_lines(config):
    """The last line of each top-level entry: that of its text, or further
    where the loader reads more lines into its value (the blank lines a keep
    block ends with, lines as deep as a block scalar's body)."""
    document = quendrile.loads(config.text, option=RT)
    last = {}
    for key in config.keys:
        end = config.ends[key] - 1
        if document.node[key].style != "null":
            _, _, end_line, end_column = document.node[key].range()
            end = max(end, end_line - (2 if end_column == 1 else 1))
        last[key] = end
    return last


def _may_change(config, touched):
    """For each line of the loaded text, whether an edit of the `touched`
    top-level entries may change it: their own lines and the comment and
    blank lines above them; the lines after the last entry go with it."""
    lines = config.text.split(b"\n")
    owners = ["tail"] * len(lines)
    start = 0
    for key, end in _last_lines(config).items():
        for i in range(start, min(end + 1, len(lines))):
            owners[i] = key
        start = end + 1
    return [owner in touched or (owner == "tail" and config.keys[-1] in touched) for owner in owners]


def check_other_lines_kept(config, written, touched):
    """Each run of lines that no edit may change is found whole in the
    written text, in order: nothing in it changed, went or came between its
    lines."""
    before = config.text.split(b"\n")
    after = written.split(b"\n")
    may_change = _may_change(config, touched)
    runs, run = [], []
    for line, changeable in zip(before, may_change):
        if changeable:
            if run:
                runs.append(run)
            run = []
        else:
            run.append(line)
    if run:
        runs.append(run)
    at = 0
    for run in runs:
        found = next((i for i in range(at, len(after) - len(run) + 1) if after[i:i + len(run)] == run), None)
        assert found is not None, f"untouched lines {run} not kept"
        at = found + len(run)


def check_line_breaks_kept(original, written):
    if b"\r\n" in original and b"\n" not in original.replace(b"\r\n", b""):
        assert b"\n" not in written.replace(b"\r\n", b""), "a lone LF in a CR LF text"


@settings(max_examples=examples(300), deadline=None, suppress_health_check=list(HealthCheck))
@given(data=st.data(), config=config_texts(CONFIG_SHAPES), steps=st.integers(1, 4))
def test_edited_config_files_read_back_and_keep_their_other_lines(data, config, steps):
    document = quendrile.loads(config.text, option=RT)
    remaining = list(config.keys)
    touched, kinds = set(), set()
    for _ in range(steps):
        try:
            edited = _config_edit(document, remaining, data, kinds, KEEP_HEADER.search(config.text) is not None)
        except (ValueError, KeyError, TypeError, IndexError) as refused:
            event(f"refused: {type(refused).__name__}")
            continue
        if edited is EVERYTHING or not remaining:
            touched = EVERYTHING
            break
        touched |= edited
    check_reloads(document)
    written = document.to_yaml()
    check_line_breaks_kept(config.text, written)
    # Rule unterminated-end: an addition to a text without a final line
    # break, or an edit at its end, may have the root written anew.
    at_end = touched is EVERYTHING or (remaining and remaining[-1] in touched)
    if not config.text.endswith(b"\n") and ("addition" in kinds or at_end):
        touched = EVERYTHING
    # A root written whole where an edit falls back to it ends the text with
    # a line break, which its last entry's line (and a block scalar that
    # ends the text, its header) takes.
    if not config.text.endswith(b"\n") and touched is not EVERYTHING and remaining:
        touched = touched | {remaining[-1]}
    if touched is not EVERYTHING:
        check_other_lines_kept(config, written, touched)
