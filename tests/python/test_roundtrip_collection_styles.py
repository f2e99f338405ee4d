"""One entry added, deleted or given a new value in every collection style a
round-trip document keeps: block and flow mappings and sequences, a JSON
text on one line and pretty-printed, flow collections inside each other.
The written text is exact (the entries the edit left alone keep their
bytes, flow and JSON punctuation included) and reads back as the
document's value. What these writes cost as the collections grow is
measured in bench/bench_linear_writes.py."""

import json

import pytest

import quendrile

RT = quendrile.OPT_ROUND_TRIP

BLOCK_MAPPING = "a: 1\nb: 2  # two\nc: 3\n"
BLOCK_SEQUENCE = "- 1\n- 2  # two\n- 3\n"
FLOW_MAPPING = "{a: 1, b: 2, c: 3}  # end\n"
FLOW_SEQUENCE = "[1, 2, 3]  # end\n"
FLOW_MAPPING_ON_LINES = "{a: 1,  # one\n b: 2, c: 3}\n"
ONE_LINE_JSON = '{"a": 1, "b": [1, 2], "c": "x"}\n'
PRETTY_JSON = json.dumps({"a": 1, "b": [1, 2], "c": {"d": "x"}}, indent=2) + "\n"
NESTED_FLOW = "top: {m: {a: 1, b: [x, y]}, s: [{k: 1}, [2, 3]]}\n"


def _holder(document, path):
    holder = document
    for step in path:
        holder = holder[step]
    return holder


def add(*path, key, value):
    def edit(document):
        _holder(document, path)[key] = value

    return edit


def delete(*path):
    def edit(document):
        del _holder(document, path[:-1])[path[-1]]

    return edit


def change(*path, value):
    return add(*path[:-1], key=path[-1], value=value)


def grow_root(*items):
    # A sequence takes a new item only as a whole new value.
    def edit(document):
        document.node.value = document.to_dict() + list(items)

    return edit


# A sequence given a new item is written anew, as a new value is; a flow
# collection that gains or loses an entry is written on one line, its loaded
# entries as they stand where they fit there.
STYLE_EDITS = [
    (BLOCK_MAPPING, add(key="d", value=4), "a: 1\nb: 2  # two\nc: 3\nd: 4\n"),
    (BLOCK_MAPPING, delete("b"), "a: 1\nc: 3\n"),
    (BLOCK_MAPPING, change("b", value=20), "a: 1\nb: 20  # two\nc: 3\n"),
    (BLOCK_SEQUENCE, grow_root(4), "- 1\n- 2\n- 3\n- 4\n"),
    (BLOCK_SEQUENCE, delete(1), "- 1\n- 3\n"),
    (BLOCK_SEQUENCE, change(1, value=20), "- 1\n- 20  # two\n- 3\n"),
    (FLOW_MAPPING, add(key="d", value=4), "{a: 1, b: 2, c: 3, d: 4}  # end\n"),
    (FLOW_MAPPING, delete("b"), "{a: 1, c: 3}  # end\n"),
    (FLOW_MAPPING, change("b", value=20), "{a: 1, b: 20, c: 3}  # end\n"),
    # One written on lines of its own where its comments need them.
    (FLOW_MAPPING_ON_LINES, add(key="d", value=4), "{\n    a: 1,  # one\n    b: 2,\n    c: 3,\n    d: 4\n  }\n"),
    (FLOW_MAPPING_ON_LINES, delete("c"), "{\n    a: 1,  # one\n    b: 2\n  }\n"),
    (FLOW_SEQUENCE, grow_root(4), "# end\n- 1\n- 2\n- 3\n- 4\n"),
    (FLOW_SEQUENCE, delete(1), "[1, 3]  # end\n"),
    (FLOW_SEQUENCE, change(1, value=20), "[1, 20, 3]  # end\n"),
    (ONE_LINE_JSON, add(key="d", value=4), '{"a": 1, "b": [1, 2], "c": "x", d: 4}\n'),
    (ONE_LINE_JSON, delete("a"), '{"b": [1, 2], "c": "x"}\n'),
    (ONE_LINE_JSON, delete("b", 0), '{"a": 1, "b": [2], "c": "x"}\n'),
    (ONE_LINE_JSON, change("c", value="y"), '{"a": 1, "b": [1, 2], "c": "y"}\n'),
    (PRETTY_JSON, add(key="e", value=4), '{"a": 1, "b": [1, 2], "c": {"d": "x"}, e: 4}\n'),
    (PRETTY_JSON, add("c", key="e", value=[4]),
     '{\n  "a": 1,\n  "b": [\n    1,\n    2\n  ],\n  "c": {"d": "x", e: [4]}\n}\n'),
    (PRETTY_JSON, delete("b"), '{"a": 1, "c": {"d": "x"}}\n'),
    (PRETTY_JSON, delete("b", 1), '{\n  "a": 1,\n  "b": [1],\n  "c": {\n    "d": "x"\n  }\n}\n'),
    (PRETTY_JSON, change("c", "d", value="y"),
     '{\n  "a": 1,\n  "b": [\n    1,\n    2\n  ],\n  "c": {\n    "d": "y"\n  }\n}\n'),
    (NESTED_FLOW, add("top", "m", key="c", value=3),
     "top: {m: {a: 1, b: [x, y], c: 3}, s: [{k: 1}, [2, 3]]}\n"),
    (NESTED_FLOW, add("top", "s", 0, key="j", value=2),
     "top: {m: {a: 1, b: [x, y]}, s: [{k: 1, j: 2}, [2, 3]]}\n"),
    (NESTED_FLOW, delete("top", "m", "a"), "top: {m: {b: [x, y]}, s: [{k: 1}, [2, 3]]}\n"),
    (NESTED_FLOW, delete("top", "s", 1, 0), "top: {m: {a: 1, b: [x, y]}, s: [{k: 1}, [3]]}\n"),
    (NESTED_FLOW, change("top", "m", "b", 1, value="z"),
     "top: {m: {a: 1, b: [x, z]}, s: [{k: 1}, [2, 3]]}\n"),
    (NESTED_FLOW, change("top", "s", 0, "k", value=5), "top: {m: {a: 1, b: [x, y]}, s: [{k: 5}, [2, 3]]}\n"),
]


@pytest.mark.parametrize("text, edit, written", STYLE_EDITS)
def test_one_entry_edit_in_every_collection_style(text, edit, written):
    document = quendrile.loads(text, option=RT)
    edit(document)
    output = document.to_yaml()
    assert quendrile.loads(output, option=RT).to_dict() == document.to_dict()
    assert quendrile.loads(output) == document.to_dict()
    assert output.decode() == written
