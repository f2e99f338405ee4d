"""Every scalar of every YAML test suite stream, edited in turn: the written
text differs from the loaded one only in the lines of that scalar (its
properties included), and reads back to the document's values."""

import math
import re

import pytest
from yaml_suite import suite_cases

import quendrile

RT = quendrile.OPT_ROUND_TRIP
PROPERTY = re.compile(rb"[&!][^\s,\[\]{}]*$")

# Streams where an edit rewrites more than its own lines, and why.
WRITTEN_WITH_NEIGHBOURS = {
    # A flow entry with a comment line above it inside its brackets, or a
    # comment between a flow key and its ":": the collection is written anew.
    "6HB6": "flow entry with a comment line above it",
    "7TMG": "flow entry with a comment line above it",
    "K3WX": "comment between a flow key and its colon",
    # A value below a comment on its key's line, or on "?" and ":" lines:
    # its entry is written anew.
    "P94K": "value below a key-line comment",
    "X8DW": "value below a comment after an explicit key",
    "RZP5": "value below a key-line comment",
    "XW4D": "value below a key-line comment",
    # A root on the marker line after a directive that carries a comment.
    "6LVF": "root on the marker line after a commented directive",
}


def other_value(value):
    if isinstance(value, bool):
        return not value
    if isinstance(value, int):
        return value + 1
    if isinstance(value, float):
        return value + 0.5 if math.isfinite(value) else 2.5
    if isinstance(value, str):
        return "z" + value
    return None


def scalar_lines(data, start, end):
    """Byte range of the lines holding text[start:end] and the properties before it."""
    first = data.rfind(b"\n", 0, start) + 1
    while True:
        before = data[:first].rstrip()
        head = before.rsplit(b"\n", 1)[-1]
        if first == 0 or not PROPERTY.search(head.rsplit(None, 1)[-1] if head.split() else b""):
            break
        first = data.rfind(b"\n", 0, len(before)) + 1
    last = data.find(b"\n", max(end - 1, start))
    return first, len(data) if last < 0 else last + 1


def loaded_streams():
    for case_id, directory in suite_cases():
        if (directory / "error").exists():
            continue
        data = (directory / "in.yaml").read_bytes()
        try:
            quendrile.loads_all(data)
        except quendrile.QuendrileError:
            continue
        yield case_id, data


@pytest.mark.parametrize("case_id, data", list(loaded_streams()))
def test_an_edited_scalar_changes_only_its_lines(case_id, data):
    documents = quendrile.loads_all(data, option=RT)
    for index, document in enumerate(documents):
        if not document.range():
            continue
        for path, value in document.walk():
            new = other_value(value)
            if new is None:
                continue
            edited = quendrile.loads_all(data, option=RT)
            node = edited[index].locate(path)
            start, end = node.offset, node.end_offset
            node.value = new
            text = b"".join(d.to_yaml() for d in edited)
            assert quendrile.loads_all(text) == [d.to_dict() for d in edited], path
            if case_id.split("/")[0] in WRITTEN_WITH_NEIGHBOURS:
                continue
            first, last = scalar_lines(data, start, end)
            assert text[:first] == data[:first], path
            assert text.endswith(data[last:]) and len(text) >= first + len(data) - last, path
