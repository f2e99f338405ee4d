"""Large mappings answer from a key index that edits keep up to date.

Each case runs the same reads and edits on a mapping small enough to be
scanned and on the same mapping behind enough leading entries to be indexed;
every observation (values, errors, membership, len, keys) must agree.
"""

import datetime

import pytest

import quendrile
from quendrile import OPT_ROUND_TRIP, OPT_TIMESTAMPS, OPT_YAML_1_1

PADDING = 20

CASES = [
    (
        "repeated key and a text shared by an int key and a str key",
        "a: 1\n1: int\n'1': str\na: 2\nb: x\n",
        0,
        [("get", "a"), ("get", 1), ("get", "1"), ("in", "1"), ("del", "1"), ("in", "1"), ("get", 1),
         ("get", "1"), ("len",), ("keys",), ("del", "a"), ("keys",), ("in", "a"), ("set", "a", 5), ("get", "a"),
         ("set", 1, "one"), ("keys",), ("del", 1), ("in", "1"), ("len",), ("del", "zz"), ("set", "1", "back"),
         ("get", "1"), ("keys",)],
    ),
    (
        "the last of several equal keys goes first",
        "x: 1\ny: 2\nx: 3\nx: 4\n",
        0,
        [("set", "x", 9), ("get", "x"), ("len",), ("del", "x"), ("in", "x"), ("len",), ("set", "x", 1),
         ("keys",), ("get", "x")],
    ),
    (
        "dates are keys of their own while timestamps are read",
        "2001-01-01: d\n'2001-01-01': s\nplain: p\n",
        OPT_TIMESTAMPS,
        [("get", datetime.date(2001, 1, 1)), ("get", "2001-01-01"), ("len",), ("keys",), ("in", "2001-01-01"),
         ("del", "2001-01-01"), ("len",), ("keys",), ("get", datetime.date(2001, 1, 1))],
    ),
    (
        "tagged and alias keys are compared by value",
        "? !!str x\n: 1\nx: 2\n&k y: 3\n*k : 4\n",
        0,
        [("len",), ("keys",), ("get", "x"), ("get", "y"), ("del", "x"), ("keys",), ("len",)],
    ),
    (
        "texts short enough to be held in the index beside longer ones that share their start",
        'abcdefghijklmno: 15\nabcdefghijklmnop: 16\nabcdefghijklmnopqrstuvwxyz: 26\nab: 2\n"a\\0": nul\na: 1\n',
        0,
        [("in", "abcdefghijklmno"), ("in", "abcdefghijklmnop"), ("in", "abcdefghijklmnopqrstuvwxyz"),
         ("in", "abcdefghijklmn"), ("in", "abcdefghijklmnoq"), ("in", "abcdefghijklmnopqrstuvwxy"), ("in", "abc"),
         ("in", "a\0"), ("in", "a\0\0"), ("get", "abcdefghijklmnop"), ("get", "a\0"), ("get", "a"),
         ("del", "abcdefghijklmno"), ("in", "abcdefghijklmno"), ("get", "abcdefghijklmnop"),
         ("del", "abcdefghijklmnopqrstuvwxyz"), ("in", "abcdefghijklmnopqrstuvwxyz"), ("del", "a"),
         ("in", "a\0"), ("set", "abcdefghijklmnopqrstuvwxyZ", 0), ("in", "abcdefghijklmnopqrstuvwxyz"),
         ("get", "abcdefghijklmnopqrstuvwxyZ"), ("keys",), ("len",)],
    ),
    (
        "YAML 1.1 booleans",
        "yes: a\n'yes': b\nno: c\n",
        OPT_YAML_1_1,
        [("get", True), ("get", "yes"), ("len",), ("keys",), ("in", "yes"), ("del", "yes"), ("keys",),
         ("del", True), ("in", "yes"), ("len",)],
    ),
]


def observe(target, operation):
    """What one read or edit gives: its result, or the error it raises."""
    kind, *arguments = operation
    try:
        if kind == "get":
            result = target[arguments[0]]
        elif kind == "in":
            result = arguments[0] in target
        elif kind == "len":
            result = len(target)
        elif kind == "keys":
            result = target.keys()
        elif kind == "set":
            target[arguments[0]] = arguments[1]
            result = None
        else:
            del target[arguments[0]]
            result = None
    except (KeyError, TypeError) as error:
        return type(error).__name__, str(error)
    return result


def run(text, option, operations):
    document = quendrile.loads(text, option=OPT_ROUND_TRIP | option)
    target = document["m"]
    observations = []
    for operation in operations:
        seen = observe(target, operation)
        if operation[0] == "keys" and isinstance(seen, list):
            seen = [key for key in seen if not str(key).startswith("pad")]
        elif operation[0] == "len" and isinstance(seen, int):
            seen -= sum(1 for key in target.keys() if str(key).startswith("pad"))
        observations.append(seen)
    observations.append(document.to_dict()["m"])
    return observations


@pytest.mark.parametrize("title, entries, option, operations", CASES, ids=[case[0] for case in CASES])
def test_indexed_mapping_agrees_with_a_scanned_one(title, entries, option, operations):
    indent = "".join(f"  {line}\n" for line in entries.splitlines())
    padding = "".join(f"  pad{i}: 0\n" for i in range(PADDING))
    small = run("m:\n" + indent, option, operations)
    large = run("m:\n" + padding + indent, option, operations)
    large[-1] = {key: value for key, value in large[-1].items() if not str(key).startswith("pad")}
    assert large == small


def test_key_edit_through_a_node_handle_reindexes_its_mapping():
    # An anchor on a key gives a handle of the key node itself.
    text = "".join(f"k{i}: {i}\n" for i in range(PADDING)) + "&name old: v\n"
    document = quendrile.loads(text, option=OPT_ROUND_TRIP)
    assert "old" in document
    document.anchors["name"].value = "new"
    assert "old" not in document and "new" in document
    assert document["new"] == "v" and len(document) == PADDING + 1
    assert document.keys()[-1] == "new"


@pytest.mark.parametrize("padding", [0, PADDING], ids=["scanned", "indexed"])
def test_reads_after_edits_see_the_edits(padding):
    # Reads remember what they found under each key until the next edit: a
    # removed key, a key added again and a key turned into a number in
    # place must all read as they are now.
    text = "".join(f"k{i}: {i}\n" for i in range(padding)) + "b: 1\n&name a: v\n"
    document = quendrile.loads(text, option=OPT_ROUND_TRIP)
    assert document["b"] == 1 and document["a"] == "v"
    del document["b"]
    with pytest.raises(KeyError):
        document["b"]
    document["b"] = 2
    assert document["b"] == 2
    document.anchors["name"].value = "5"
    assert document["5"] == "v"
    document.anchors["name"].value = 5
    assert document[5] == "v"
    with pytest.raises(KeyError):
        document["5"]


def test_index_built_over_a_list_with_removed_entries():
    # Removals from a mapping too small to be indexed leave holes in its
    # list; the mapping then grows large enough for an index built over them.
    document = quendrile.loads("".join(f"k{i}: {i}\n" for i in range(12)), option=OPT_ROUND_TRIP)
    model = {f"k{i}": i for i in range(12)}
    for key in ("k3", "k5", "k6", "k9"):
        del document[key]
        del model[key]
    for i in range(12, 30):
        document[f"k{i}"] = i
        model[f"k{i}"] = i
    document["k7"] = "seven"
    model["k7"] = "seven"
    del document["k20"]
    del model["k20"]
    assert document.to_dict() == model
    assert document.keys() == list(model) and len(document) == len(model)
    assert all(key in document for key in model) and "k3" not in document and "k20" not in document
    assert quendrile.loads(document.to_yaml()) == model
