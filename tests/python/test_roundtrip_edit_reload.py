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

Streams of several documents are edited on both roads that read them, the
same edits through `loads` (`stream[i]`) and through `loads_all`: each text
reads back, the `loads_all` texts joined are the `loads` text (rule
document-text of docs/writeback.md), and any failure while writing, the
internal one too, fails the test.

QUENDRILE_EDIT_RELOAD_EXAMPLES sets the number of examples of both (for long
runs by hand, e.g. several processes with `-p no:randomly`, each drawing its
own random examples).
"""

import math
import os
import re

import hypothesis.strategies as st
import pytest
from hypothesis import HealthCheck, event, given, note, settings

import quendrile
from config_texts import Shapes, config_texts
from test_roundtrip_edits_model import COMMENTS, NAMES, values
from yaml_suite import suite_cases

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


def _roots(stream, count):
    """The documents of a stream read by `loads`: itself when it holds one;
    a later document's view, or None where its root is a scalar (item access
    gives its value, no handle)."""
    if count == 1:
        return [stream]
    return [view if isinstance(view, quendrile.QuendrileDocumentView) else None
            for view in (stream[index] for index in range(count))]


REFUSALS = (ValueError, KeyError, TypeError, IndexError)


def _on_each(documents, edit):
    """The same edit on documents that hold the same tree; one that refuses
    it leaves it unmade on every one."""
    try:
        edit(documents[0])
    except REFUSALS as refused:
        for other in documents[1:]:
            try:
                edit(other)
            except type(refused):
                continue
            raise AssertionError(f"the edit was refused on one road only: {refused!r}") from refused
        raise
    for other in documents[1:]:
        edit(other)


def _edit(documents, paths, data):
    """One random edit, made on each of `documents` (the same document read
    on two roads)."""
    path, kind = data.draw(st.sampled_from(paths))
    what = data.draw(st.sampled_from(["value", "assign", "delete", "comment", "anchor", "alias"]))
    if what in ("assign", "delete"):
        if kind not in ("mapping", "sequence"):
            return
        view = _container(documents[0], path)
        if kind == "sequence":
            if len(view) == 0:
                return
            key = data.draw(st.integers(0, len(view) - 1))
        else:
            children = [p[-1] for p, _ in paths if len(p) == len(path) + 1 and p[:-1] == path]
            key = data.draw(st.sampled_from(["new", *children]))
        if what == "assign":
            value = data.draw(edit_values)
            _on_each(documents, lambda document: _container(document, path).__setitem__(key, value))
        else:
            _on_each(documents, lambda document: _container(document, path).__delitem__(key))
        return
    if what == "value":
        value = data.draw(edit_values)
        _on_each(documents, lambda document: setattr(_node(document, path), "value", value))
    elif what == "comment":
        which = data.draw(st.sampled_from(["comment", "comment_before", "comment_after"]))
        text = data.draw(st.sampled_from(COMMENTS))
        _on_each(documents, lambda document: setattr(_node(document, path), which, text))
    elif what == "anchor":
        anchor = data.draw(st.one_of(st.none(), st.sampled_from(NAMES)))
        _on_each(documents, lambda document: setattr(_node(document, path), "anchor", anchor))
    else:
        name = data.draw(st.sampled_from(NAMES))
        _on_each(documents, lambda document: _node(document, path).make_alias(name))


def written_text(document):
    """The document's text; any failure while writing it is a fault, the
    internal failure (no Exception) too."""
    try:
        return document.to_yaml()
    except BaseException as failure:  # noqa: BLE001 - PanicException is a BaseException
        pytest.fail(f"writing the document failed: {failure!r}")


def check_reloads(document):
    text = written_text(document)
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
        stream = quendrile.loads(text, option=RT)
        stream.to_dict()
        documents = quendrile.loads_all(text, option=RT)
    except (quendrile.QuendrileError, ValueError):
        event("mutation refused by the loader")
        return
    count = len(quendrile.loads_all(text))
    # `loads` drops empty explicit documents, which `loads_all` keeps: the
    # two roads then hold different documents.
    values = [_comparable(document.to_dict()) for document in documents]
    if count == 0 or len(documents) != count or _comparable(stream.to_dict()) != (values if count > 1 else values[0]):
        event("no document, or empty ones")
        return
    roots = _roots(stream, count)
    for _ in range(steps):
        at = data.draw(st.integers(0, count - 1))
        if documents[at].to_tree() is None or roots[at] is None:
            event("an empty document, or a later one's scalar root")
            continue
        paths = list(_paths(documents[at].to_tree()))
        try:
            _edit([documents[at], roots[at]], paths, data)
        except REFUSALS as refused:
            event(f"refused: {type(refused).__name__}")  # nothing changed; the text must still read back
        check_reloads(stream)
        check_documents_of_the_stream(documents, written_text(stream))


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


def _config_edit(documents, remaining, data, kinds, keep_blocks):
    """One random edit of one document, made on each of `documents` (the
    same document read on two roads), its kind added to `kinds`; returns the
    top-level keys whose lines it may change (the head and foot lines of the
    document belong to its first and last key), or EVERYTHING (the whole
    document). With `keep_blocks` a deletion may also take the empty lines
    above the next entry, which a kept block of keep chomping before the gap
    would read (rule removed-entries)."""
    paths = list(_paths(documents[0].to_tree()))
    path, kind = data.draw(st.sampled_from(paths))
    what = data.draw(st.sampled_from(["value", "assign", "delete", "delete", "comment", "comment", "comment"]))
    kinds.add(what)
    if what == "comment":
        which = data.draw(st.sampled_from(["comment", "comment_before", "comment_after"]))
        text = data.draw(st.sampled_from(COMMENTS))
        note(f"node {list(path)}.{which} = {text!r}")
        _on_each(documents, lambda document: setattr(_node(document, path), which, text))
        if path:
            return {path[0]}
        return {remaining[0], remaining[-1]}
    if what == "value":
        value = data.draw(edit_values)
        note(f"node {list(path)}.value = {value!r}")
        _on_each(documents, lambda document: setattr(_node(document, path), "value", value))
        return _and_next(remaining, path[0], value) if path else EVERYTHING
    if kind not in ("mapping", "sequence"):
        return set()
    size = len(_container(documents[0], path))
    if kind == "sequence":
        if size == 0:
            return set()
        key = data.draw(st.integers(0, size - 1))
    else:
        children = [p[-1] for p, _ in paths if len(p) == len(path) + 1 and p[:-1] == path]
        key = data.draw(st.sampled_from(["new", *children]))
    value = None
    if what == "assign":
        if key == "new" and "new" not in _container(documents[0], path):
            kinds.add("addition")
        value = data.draw(edit_values)
        note(f"document{''.join(f'[{step!r}]' for step in path)}[{key!r}] = {value!r}")
        _on_each(documents, lambda document: _container(document, path).__setitem__(key, value))
    else:
        note(f"del document{''.join(f'[{step!r}]' for step in path)}[{key!r}]")
        _on_each(documents, lambda document: _container(document, path).__delitem__(key))
        if len(path) == 1 and len(_container(documents[0], path)) == 0:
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
    roots = _roots(quendrile.loads(config.text, option=RT), len(config.documents))
    last = {}
    for root, keys in zip(roots, config.documents):
        for key in keys:
            end = config.ends[key] - 1
            if root.node[key].style != "null":
                _, _, end_line, end_column = root.node[key].range()
                end = max(end, end_line - (2 if end_column == 1 else 1))
            last[key] = end
    return last


def _may_change(config, touched):
    """For each line of the loaded text, whether an edit of the `touched`
    top-level entries may change it: their own lines and the comment and
    blank lines above them; the lines after a document's last entry go with
    it, and, up to the next document's first entry, with that one too."""
    lines = config.text.split(b"\n")
    last_lines = _last_lines(config)
    owners = [{config.keys[-1]} for _ in lines]
    start = 0
    previous = set()
    for keys in config.documents:
        for i, key in enumerate(keys):
            for line in range(start, min(last_lines[key] + 1, len(lines))):
                owners[line] = {key} | (previous if i == 0 else set())
            start = last_lines[key] + 1
        previous = {keys[-1]}
    return [bool(owner & touched) for owner in owners]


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


def check_documents_of_the_stream(documents, written):
    """The documents of `loads_all`, edited as those of `loads` were: each
    text reads back as its document, and together they are the text `loads`
    writes."""
    texts = [written_text(document) for document in documents]
    for document, text in zip(documents, texts):
        assert _comparable(quendrile.loads(text, option=RT).to_dict()) == _comparable(document.to_dict()), text
    assert b"".join(texts) == written


@settings(max_examples=examples(300), deadline=None, suppress_health_check=list(HealthCheck))
@given(data=st.data(), config=config_texts(CONFIG_SHAPES, documents=st.integers(1, 3)), steps=st.integers(1, 4))
def test_edited_config_files_read_back_and_keep_their_other_lines(data, config, steps):
    count = len(config.documents)
    stream = quendrile.loads(config.text, option=RT)
    roots = _roots(stream, count)
    documents = quendrile.loads_all(config.text, option=RT)
    remaining = [list(keys) for keys in config.documents]
    touched, kinds = set(), [set() for _ in range(count)]
    keep_blocks = KEEP_HEADER.search(config.text) is not None
    for _ in range(steps):
        index = data.draw(st.integers(0, count - 1))
        note(f"document {index}:")
        try:
            edited = _config_edit([documents[index], roots[index]], remaining[index], data, kinds[index], keep_blocks)
        except REFUSALS as refused:
            event(f"refused: {type(refused).__name__}")
            continue
        if edited is EVERYTHING or not remaining[index]:
            edited = set(config.documents[index])
        touched |= edited
        # A kept block an edit wrote reads the empty lines a later deletion
        # leaves below it, as a loaded one does.
        keep_blocks = keep_blocks or KEEP_HEADER.search(written_text(stream)) is not None
    if not config.text.endswith(b"\n"):
        # Rule unterminated-end: an addition to a text without a final line
        # break, or an edit at its end, may have its root written anew.
        last = remaining[-1]
        if "addition" in kinds[-1] or not last or last[-1] in touched:
            touched |= set(config.documents[-1])
        # A root written whole where an edit falls back to it ends the text
        # with a line break, which its last entry's line (and a block scalar
        # that ends the text, its header) takes.
        elif touched & set(config.documents[-1]):
            touched.add(last[-1])
    check_reloads(stream)
    written = written_text(stream)
    check_line_breaks_kept(config.text, written)
    check_documents_of_the_stream(documents, written)
    check_other_lines_kept(config, written, touched)
