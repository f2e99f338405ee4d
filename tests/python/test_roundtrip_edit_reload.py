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
internal one too, fails the test. The configuration test also checks,
each behind a switch of `Checks`: every comment set through a property is
written and reads back on its node where the attachment model gives it
the lines; a plain `loads_all` of the written text has as many documents;
three cycles of loading, the same edits and saving write what one writes;
a later document edited writes what it writes first in a stream.

QUENDRILE_EDIT_RELOAD_EXAMPLES sets the number of examples of both (for long
runs by hand, e.g. several processes with `-p no:randomly`, each drawing its
own random examples).
"""

import math
import os
import re
from dataclasses import dataclass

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
    """Paths of every node a path can address, containers marked; of a
    repeated key only the last entry, which the path reaches."""
    yield prefix, tree.kind
    if tree.kind == "sequence":
        for i, item in enumerate(tree.value):
            yield from _paths(item, prefix + (i,))
    elif tree.kind == "mapping":
        last = {key.value: item for key, item in tree.value if isinstance(key.value, str) and key.kind == "scalar"}
        for key, item in last.items():
            yield from _paths(item, prefix + (key,))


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
        written = written_text(stream)
        check_documents_of_the_stream(documents, written)
        if CONFIG_CHECKS.document_count:
            assert len(quendrile.loads_all(written)) == count, written


# -- configuration-shaped texts ------------------------------------------------

EVERYTHING = None  # an edit that may write the whole text

# Every shape is on; one whose edits the writer mishandles again is left
# out of the texts here while it waits for its fault.
CONFIG_SHAPES = Shapes()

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


@dataclass
class Edit:
    """One edit made on a document, to be made again on another."""

    index: int  # the document's place in the stream
    target: tuple  # the path of the node it sets, replaces or removes
    make: object  # document -> None
    repeatable: bool = True  # made again on its own result, it changes nothing more
    comment: tuple = None  # (property, text) where it sets a comment property


def _config_edit(documents, remaining, data, kinds, keep_blocks, log, index):
    """One random edit of one document, made on each of `documents` (the
    same document read on two roads), its kind added to `kinds` and the edit
    to `log`; returns the top-level keys whose lines it may change (the head
    and foot lines of the document belong to its first and last key), or
    EVERYTHING (the whole document). With `keep_blocks` a deletion may also
    take the empty lines above the next entry, which a kept block of keep
    chomping before the gap would read (rule removed-entries)."""
    paths = list(_paths(documents[0].to_tree()))
    path, kind = data.draw(st.sampled_from(paths))
    what = data.draw(st.sampled_from(["value", "assign", "delete", "delete", "comment", "comment", "comment"]))
    kinds.add(what)

    def made(edit):
        _on_each(documents, edit.make)
        log.append(edit)

    if what == "comment":
        which = data.draw(st.sampled_from(["comment", "comment_before", "comment_after"]))
        text = data.draw(st.sampled_from(COMMENTS))
        note(f"node {list(path)}.{which} = {text!r}")
        made(Edit(index, path, lambda document: setattr(_node(document, path), which, text), comment=(which, text)))
        if path:
            return {path[0]}
        return {remaining[0], remaining[-1]}
    if what == "value":
        value = data.draw(edit_values)
        note(f"node {list(path)}.value = {value!r}")
        made(Edit(index, path, lambda document: setattr(_node(document, path), "value", value)))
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
        made(Edit(index, path + (key,), lambda document: _container(document, path).__setitem__(key, value)))
    else:
        note(f"del document{''.join(f'[{step!r}]' for step in path)}[{key!r}]")
        # Made again, a deletion by index removes the next item.
        made(Edit(index, path + (key,), lambda document: _container(document, path).__delitem__(key),
                  repeatable=kind != "sequence"))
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
    lines = config.text.split(b"\n")
    last = {}
    for root, keys in zip(roots, config.documents):
        for key in keys:
            end = config.ends[key] - 1
            # A flow sequence key (a tuple) no key text reaches.
            if key in root and root.node[key].style != "null":
                _, _, end_line, end_column = root.node[key].range()
                # A block scalar of an indented document ends past the
                # indentation of the line after its body, which is not its.
                within_indentation = not lines[end_line - 1][:end_column - 1].strip(b" ")
                end = max(end, end_line - (2 if within_indentation else 1))
            last[key] = end
    return last


# A comment after an empty value ("k:  # c", "-  # c") ends its line.
EMPTY_VALUE_COMMENT = re.compile(rb"(?:^|[ \t])-[ \t]+#|:[ \t]+#")


def _may_change(config, touched):
    """For each line of the loaded text, whether an edit of the `touched`
    top-level entries may change it: their own lines and the comment and
    blank lines above them; the lines after a document's last entry go with
    it, and, up to the next document's first entry, with that one too. A
    comment after an empty value that ends the entry before is the entry's
    first head line (docs/comments.md), which its head edits replace there."""
    lines = config.text.split(b"\n")
    last_lines = _last_lines(config)
    owners = [{config.keys[-1]} for _ in lines]
    start = 0
    previous = set()
    for keys in config.documents:
        for i, key in enumerate(keys):
            for line in range(start, min(last_lines[key] + 1, len(lines))):
                owners[line] = {key} | (previous if i == 0 else set())
            if 0 < start <= len(lines) and EMPTY_VALUE_COMMENT.search(lines[start - 1]):
                owners[start - 1] = owners[start - 1] | {key}
            start = last_lines[key] + 1
        previous = {keys[-1]}
    return [bool(owner & touched) for owner in owners]


def _line_kept(loaded, written):
    """A loaded line as written: the same, or a comment line moved to a
    lesser column, which entries removed below a kept block scalar leave at
    their column so that the block does not read it (rule removed-entries)."""
    if loaded == written:
        return True
    text = loaded.lstrip(b" ")
    return text.startswith(b"#") and written.lstrip(b" ") == text and len(written) < len(loaded)


def check_other_lines_kept(config, written, touched):
    """Each run of lines that no edit may change is found whole in the
    written text, in order: nothing in it changed, went or came between its
    lines, but for the column of a comment line (`_line_kept`). A byte
    order mark that begins a document's first line stays there when that
    line's entry goes: it is no entry's."""
    before = [line.removeprefix(b"\xef\xbb\xbf") for line in config.text.split(b"\n")]
    after = [line.removeprefix(b"\xef\xbb\xbf") for line in written.split(b"\n")]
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
        found = next((i for i in range(at, len(after) - len(run) + 1)
                      if all(map(_line_kept, run, after[i:i + len(run)]))), None)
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


def _covers(edit, path, which):
    """Whether `edit`, made after the comment property `which` was set on
    the node at `path`, may take that comment with it: it sets the same
    property (head or foot lines: on a node above or below, which may share
    them), replaces or removes that node or one above it, or removes a
    sibling of it in a sequence, which moves it."""
    if edit.comment:
        if edit.comment[0] != which:
            return False
        if which == "comment":
            return edit.target == path
        # Head or foot lines: a node above or below may share them.
        shorter = min(len(edit.target), len(path))
        return edit.target[:shorter] == path[:shorter]
    if path[:len(edit.target)] == edit.target:
        return True
    container = edit.target[:-1]
    return not edit.repeatable and len(path) > len(container) and path[:len(container)] == container


BLOCK_SCALAR_STYLES = ("literal", "folded")


def _lines(text):
    """The comment lines of a property's text: "" is one empty line."""
    return [] if text is None else text.split("\n")


def _holds_run(read, lines):
    """The comment lines `read` hold `lines` one after another."""
    read = _lines(read)
    return any(read[at:at + len(lines)] == lines for at in range(len(read) - len(lines) + 1))


def _steps(document, path):
    """For each step of `path` into the document's tree: whether it reaches
    the first and whether it reaches the last entry of its collection;
    and the tree of the node it ends at."""
    tree, steps = document.to_tree(), []
    for step in path:
        if tree.kind == "sequence":
            at = step
        else:
            at = max(i for i, (key, _) in enumerate(tree.value) if key.value == step)
        steps.append((at == 0, at == len(tree.value) - 1))
        tree = tree.value[at] if tree.kind == "sequence" else tree.value[at][1]
    return steps, tree


def _shared_heads(document, path):
    """The paths of the nodes whose first line is that of the node at
    `path`: the collections it is the first entry of (up through first
    entries), itself, and its first entry and that one's (down)."""
    steps, tree = _steps(document, path)
    shared = [path]
    while shared[0] and steps[len(shared[0]) - 1][0]:
        shared.insert(0, shared[0][:-1])
    while tree.kind in ("mapping", "sequence") and tree.value:
        if tree.kind == "sequence":
            shared.append(shared[-1] + (0,))
            tree = tree.value[0]
        else:
            first = tree.value[0][0].value
            # A key repeated later names its last entry, not this one.
            if not isinstance(first, str) or any(key.value == first for key, _ in tree.value[1:]):
                break
            shared.append(shared[-1] + (first,))
            tree = tree.value[0][1]
    return shared


def _after_empty_value(document, path):
    """Whether the entry before the node at `path` has an empty value, or
    ends in one as its last entry's value, whose comment the composer gives
    to this node."""
    if not path:
        return False
    _, parent = _steps(document, path[:-1])
    if parent.kind == "sequence":
        at = path[-1]
        before = parent.value[at - 1] if at else None
    else:
        at = max(i for i, (key, _) in enumerate(parent.value) if key.value == path[-1])
        before = parent.value[at - 1][1] if at else None
    while before is not None and before.kind in ("mapping", "sequence") and before.style == "block" and before.value:
        last = before.value[-1]
        before = last if before.kind == "sequence" else last[1]
    return before is not None and before.kind == "scalar" and before.value is None


def _in_flow_collection(document, path):
    """Whether the node at `path` is an entry of a flow collection."""
    return bool(path) and _steps(document, path[:-1])[1].style == "flow"


def _feet_and_empty_value_comments(tree):
    """The foot lines held under `tree` and the comment lines of its empty
    values: at the end of a document the composer gives them to the
    innermost last collection at their column, or to the document."""
    held = set(_lines(tree.comment_after))
    if tree.kind == "scalar" and tree.value is None:
        held |= set(_lines(tree.comment))
    children = tree.value if tree.kind == "sequence" else [value for _, value in tree.value] if tree.kind == "mapping" else []
    return held.union(*(_feet_and_empty_value_comments(child) for child in children))


def _ends_document(document, path):
    """Whether the node at `path` ends its document: the last entry of the
    last entry and so on up to the root."""
    steps, _ = _steps(document, path)
    return all(last for _, last in steps)


def _feet_set(log, index):
    """The lines of the feet set in document `index`: away from its end they
    read back as the next node's head."""
    return {line for edit in log if edit.index == index and edit.comment and edit.comment[0] == "comment_after"
            for line in _lines(edit.comment[1])}


def check_comments_kept(log, documents, written, read_back):
    """Every comment property set and not taken by a later edit is in the
    written text and reads back on its node as set, where the attachment
    model (docs/comments.md) gives the lines to that node. It does not:
    - a comment on a block scalar's header, which is kept only inside the
      scalar's text;
    - a comment on a root block collection: set through `comment` it is
      refused, and one a root had when its value became a block collection
      is its last head line from then on (read back as `comment_before`);
    - a comment on an empty value, which the composer gives to the next
      node, whose head lines it then begins (a head cleared there too, where
      the value is the last of the entry before that node), or to the
      document's foot;
    - head lines of a node whose first line a collection above it or its
      own first entry shares (the root and its first entry, a sequence item
      and its first key): they read back on one of them, joined with that
      one's own;
    - a foot anywhere but at the end of the last document: the composer
      reads comment lines as feet only there (foot rule), elsewhere they are
      the next node's head, the next document's at the end of another;
      there, the foot of the innermost last collection at its column, so
      another collection's foot at the same column may read there;
    - a foot on a collection that a later edit emptied: an empty flow
      collection has no lines of its own below it;
    - a comment on a flow collection inside another written over several
      lines: only on its first line would it be the collection's, where its
      first entry takes it as a head line; after its closing bracket it
      reads as the next node's head, or as a foot."""
    reloaded = quendrile.loads_all(written, option=RT)
    if len(reloaded) != len(documents):
        return  # the count check tells
    for at, edit in enumerate(log):
        if edit.comment is None:
            continue
        which, text = edit.comment
        if any(_covers(later, edit.target, which) for later in log[at + 1:] if later.index == edit.index):
            continue
        for line in _lines(text):
            assert f"# {line}".rstrip().encode() in written, f"{which} {text!r} of {list(edit.target)} not written"
        if not read_back:
            continue
        document = reloaded[edit.index]
        node = _node(document, edit.target)
        read = getattr(node, which)
        if (read or None) == (text or None):
            continue
        where = f"{which} {text!r} of {list(edit.target)} in document {edit.index} reads back {read!r}"
        if which == "comment":
            assert (node.style in (*BLOCK_SCALAR_STYLES, "null") or (not edit.target and node.style == "block") or
                    (node.style == "flow" and _in_flow_collection(document, edit.target))), where
        elif which == "comment_before":
            # Set lines may be joined below the comment of an empty value above.
            shared = _shared_heads(document, edit.target)
            heads = [_node(document, path).comment_before for path in shared]
            if text is not None:
                assert any(_holds_run(head, _lines(text)) for head in heads), where
            else:  # cleared: only lines of another node may stand there, a foot set above among them
                assert (len(shared) > 1 or edit.index > 0 or _after_empty_value(document, edit.target) or
                        set(_lines(read)) <= _feet_set(log, edit.index)), where
        elif _ends_document(document, edit.target):
            if edit.index < len(reloaded) - 1:
                assert not text or _holds_run(reloaded[edit.index + 1].node.comment_before, _lines(text)), where
            else:
                # A foot at the column of a last entry's collection is that
                # collection's: the lines may read back on one further down.
                path, tree = edit.target, _steps(document, edit.target)[1]
                emptied = tree.kind in ("mapping", "sequence") and not tree.value
                feet = []
                while tree.kind in ("mapping", "sequence") and tree.value:
                    path += (len(tree.value) - 1 if tree.kind == "sequence" else tree.value[-1][0].value,)
                    tree = tree.value[-1] if tree.kind == "sequence" else tree.value[-1][1]
                    if not isinstance(path[-1], (int, str)):
                        break
                    feet.append(_node(document, path).comment_after)
                # Lines the node does not hold may be another one's foot at
                # the same column, or an empty value's comment.
                held = _feet_and_empty_value_comments(documents[edit.index].to_tree())
                assert emptied or (text and any(_holds_run(foot, _lines(text)) for foot in feet)) or \
                    set(_lines(read)) <= held, where


def _cycle(text, log, count, road):
    """The text loaded, edited as `log` says and written, on one road; an
    edit refused now (a key a deletion took) is skipped."""
    if road == "loads":
        stream = quendrile.loads(text, option=RT)
        documents = _roots(stream, count)
    else:
        documents = quendrile.loads_all(text, option=RT)
    for edit in log:
        if documents[edit.index] is None:
            return None  # a later document's root became a scalar: no handle reaches it
        try:
            edit.make(documents[edit.index])
        except (*REFUSALS, AttributeError):
            continue  # or a later edit replaced its collection by a scalar
    if road == "loads":
        return written_text(stream)
    return b"".join(written_text(document) for document in documents)


def _comments_read_back_as_set(log, written):
    """Every comment property the edits set reads back on its node as set:
    made again after a reload, each such edit changes nothing. One the
    attachment model gives to another node (check_comments_kept) would be
    written once more."""
    reloaded = quendrile.loads_all(written, option=RT)
    for edit in log:
        if edit.comment is None:
            continue
        which, text = edit.comment
        try:
            read = getattr(_node(reloaded[edit.index], edit.target), which)
        except (KeyError, IndexError, TypeError):
            return False
        if read != text:
            return False
    return True


def check_no_drift(original, log, count, written):
    """Three cycles of loading, the same edits and saving write what one
    writes, on both roads, where the edits can be made again."""
    if not all(edit.repeatable for edit in log) or not _comments_read_back_as_set(log, written):
        return
    for road in ("loads", "loads_all"):
        text = original
        for cycle in range(3):
            text = _cycle(text, log, count, road)
            if text is None:
                break
            if cycle == 0:
                assert text == written, f"{road} wrote another text"
        assert text in (None, written), f"{road} drifts: {text!r}"


def _content_lines(part):
    """A document's part split into lines (with their line breaks), and the
    index of the last one holding content: not blank, no comment line (a
    byte order mark before it too), no "..."."""
    lines = part.splitlines(keepends=True)
    last = max(i for i, line in enumerate(lines)
               if line.strip() and not line.lstrip(b"\xef\xbb\xbf \t").startswith((b"#", b"...")))
    return lines, last


def _comment_run(lines, last):
    """The lines after the content line `last` from the first comment line
    on: the empty lines before it (a keep block's value) stay out."""
    start = next((i for i in range(last + 1, len(lines)) if lines[i].lstrip(b" \t").startswith(b"#")), len(lines))
    return lines[start:]


def _is_end_marker(line):
    return line.rstrip(b"\r\n") == b"..."


def check_later_documents_alone(parts, documents, log, text):
    """Each later document edited writes what the same document first in a
    stream writes after the same edits: its part text is loaded with the
    parts after it, so that the comment lines after its content stay the
    next one's head (attachment model, docs/comments.md), with its head
    lines that stood in the part before above it; what it writes, those head
    lines left out, is what the stream writes for it."""
    for index in range(1, len(parts)):
        edits = [edit for edit in log if edit.index == index]
        if not edits:
            continue
        if b"\n" not in parts[index] and b"\r\n" in text:
            continue  # a part without a line break takes the stream's
        # A byte order mark after "..." begins a document in the stream; in
        # the text loaded alone only at its start.
        head = [line for line in _comment_run(*_content_lines(parts[index - 1])) if not _is_end_marker(line)]
        head = b"".join(head[:1] + [line.removeprefix(b"\xef\xbb\xbf") for line in head[1:]])
        if head and parts[index].startswith(b"\xef\xbb\xbf"):
            continue  # a mark that begins its part would stand below its head lines, where it begins no text
        if EMPTY_VALUE_COMMENT.search((head + parts[index]).split(b"\n", 1)[0]):
            # On the first line of a text an empty value holds the comment
            # after it, which in the stream heads the node below
            # (docs/comments.md).
            continue
        alone = quendrile.loads_all(head + b"".join(parts[index:]), option=RT)[0]
        for edit in edits:
            edit.make(alone)
        expected = written_text(alone)
        assert expected.startswith(head), f"document {index} alone does not keep its head lines: {expected!r}"
        assert written_text(documents[index]) == expected[len(head):], f"document {index} alone"


@dataclass(frozen=True)
class Checks:
    """What the configuration test checks beyond reading back and keeping
    the other lines (the document count the suite test too); each can be
    left out while the writer still fails it."""

    comments_written: bool = True  # comments set through properties are in the written text
    comments_read_back: bool = True  # and read back on their nodes where the attachment model allows
    document_count: bool = True  # a plain `loads_all` of the written text has as many documents
    no_drift: bool = True  # three cycles of loading, the same edits and saving write what one writes
    later_documents_alone: bool = True  # a later document edited writes what it writes first in a stream


# Every check is on; one the writer fails again is left out here while it
# waits for its fault.
CONFIG_CHECKS = Checks()


@settings(max_examples=examples(300), deadline=None, suppress_health_check=list(HealthCheck))
@given(data=st.data(), config=config_texts(CONFIG_SHAPES, documents=st.integers(1, 3)), steps=st.integers(1, 4))
def test_edited_config_files_read_back_and_keep_their_other_lines(data, config, steps):
    count = len(config.documents)
    stream = quendrile.loads(config.text, option=RT)
    roots = _roots(stream, count)
    documents = quendrile.loads_all(config.text, option=RT)
    parts = [document.to_yaml() for document in documents]
    remaining = [list(keys) for keys in config.documents]
    touched, kinds = set(), [set() for _ in range(count)]
    keep_blocks = KEEP_HEADER.search(config.text) is not None
    log = []
    for _ in range(steps):
        index = data.draw(st.integers(0, count - 1))
        note(f"document {index}:")
        try:
            edited = _config_edit([documents[index], roots[index]], remaining[index], data, kinds[index],
                                  keep_blocks, log, index)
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
    if CONFIG_CHECKS.document_count:
        assert len(quendrile.loads_all(written)) == len(quendrile.loads_all(config.text))
    if CONFIG_CHECKS.comments_written:
        check_comments_kept(log, documents, written, CONFIG_CHECKS.comments_read_back)
    if CONFIG_CHECKS.no_drift:
        check_no_drift(config.text, log, count, written)
    if CONFIG_CHECKS.later_documents_alone:
        check_later_documents_alone(parts, documents, log, config.text)
