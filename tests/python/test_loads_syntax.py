"""Syntax corners where a reader can go wrong quietly: valid YAML that must
read as every peer reads it, and invalid YAML that must fail where it goes
wrong instead of turning into a structure nobody wrote."""

import pytest
import yaml

import quendrile
from quendrile.exceptions import QuendrileParseError

# text -> documents, as loads_all gives them.
VALID = {
    "tab before the colon of a quoted key": ('- "name"\t: v', [[{"name": "v"}]]),
    "tabs and spaces before the colon": ("'k' \t : v", [{"k": "v"}]),
    "tab before the colon in flow": ('{"a"\t: 1}', [{"a": 1}]),
    "question mark on a continuation line": ("- a\n  ? b", [["a ? b"]]),
    "question mark continuing a key's value": ("k: a\n  ? b\nc: d", [{"k": "a ? b", "c": "d"}]),
    "question mark on a flow continuation line": ("[a\n? b]", [["a ? b"]]),
    "one colon per flow entry, nested entries apart": ("{a: {b: c}, d: [e: f], : g}",
                                                       [{"a": {"b": "c"}, "d": [{"e": "f"}], None: "g"}]),
    "question mark continuing a top-level scalar": ("a\n? b", ["a ? b"]),
    "tab after the indentation of a continuation line": ("a: x\n \tb", [{"a": "x b"}]),
    "tab-indented continuation at the top level": ("a\n\tb", ["a b"]),
    "byte order mark after a document-end marker": ("a: 1\n...\n\ufeff--- b\n", [{"a": 1}, "b"]),
    "byte order mark before a bare document": ("a\n...\n\ufeffb", ["a", "b"]),
    "byte order mark before a comment": ("a\n...\n\ufeff# c\n--- b", ["a", "b"]),
    "byte order mark before a directive": ("a\n...\n\ufeff%YAML 1.2\n--- b", ["a", "b"]),
    "anchored key after an empty value": ("a:\n&x c: 3\nd: *x", [{"a": None, "c": 3, "d": "c"}]),
    "tagged key after an empty value, in a sequence": ("- a:\n  !!str 1: b", [[{"a": None, "1": "b"}]]),
    "properties on a key after a nested empty value": (
        "a:\n  b:\n&x !!str c: 3", [{"a": {"b": None}, "c": 3}]),
    "explicit key and value as sequences at the '?' indentation": (
        "?\n- a\n- b\n:\n- c\n- d", [{("a", "b"): ["c", "d"]}]),
    "explicit key as a sequence, without a value": ("?\n- a\n- b", [{("a", "b"): None}]),
    "empty last item of an explicit key's sequence": ("?\n- a\n-\n: v", [{("a", None): "v"}]),
}


@pytest.mark.parametrize("text, documents", VALID.values(), ids=VALID.keys())
def test_valid_text_reads_as_written(text, documents):
    assert quendrile.loads_all(text) == documents
    assert quendrile.loads(text) == documents[0]
    assert quendrile.loads_all(text, option=quendrile.OPT_ANNOTATED) == documents


# text -> (message, line, column) of the refusal.
INVALID = {
    "quoted items without dashes": ('- "a"\n  "b"', "expected '-' before a block sequence item", 2, 3),
    "flow item without a dash": ("- 'a'\n  [b]", "expected '-' before a block sequence item", 2, 3),
    "block scalar item, then one without a dash": (
        '- |\n   x\n  "b"', "expected '-' before a block sequence item", 3, 3),
    "explicit key after a quoted flow value": (
        '{a: "1" ? b: 2}', "missing ',' between flow collection entries", 1, 9),
    "explicit key on the next line in flow": (
        "[a,\n 'b'\n ? c]", "missing ',' between flow collection entries", 3, 2),
    "second colon in a flow mapping entry": ("{a: 1 : 2}", "missing ',' between flow collection entries", 1, 7),
    "second colon after a plain value holding '?'": (
        "{a: 1 ? b: 2}", "missing ',' between flow collection entries", 1, 10),
    "second colon after a nested collection": (
        "{a: [x] : c}", "missing ',' between flow collection entries", 1, 9),
    "second colon in a flow sequence pair": ("[? a : b : c]", "missing ',' between flow collection entries", 1, 10),
    "a line of properties in a block mapping": ("a: 1\n&x\nb: 2", "expected ':' after mapping key", 2, 1),
    "a tag alone in a block mapping": ("a: 1\n!t\nb: 2", "expected ':' after mapping key", 2, 1),
    "properties after an empty value, alone on their line": (
        "a:\n&x\nb: 2", "a node property must be indented past its mapping key", 2, 1),
    "properties after an empty value on a node that is no key": (
        "a:\n!t x\nb: 2", "a node property must be indented past its mapping key", 2, 1),
    "a flow collection without its colon": ("a: 1\n[b]", "expected ':' after mapping key", 2, 1),
    "a flow value followed by another collection": ("a: [x]\n  [y]", "expected ':' after mapping key", 2, 3),
    "continuation line indented by a tab": ("a: x\n\tb", "a tab cannot be used for indentation", 2, 1),
    "continuation of an item indented by a tab": ("- a\n\t- b", "a tab cannot be used for indentation", 2, 1),
    "continuation indented by spaces then a tab": (
        "k:\n  a: x\n  \tb", "a tab cannot be used for indentation", 3, 3),
    "quoted twin of the tab-indented line": (
        'a: "x\n\tb"', "a multi-line quoted scalar must be indented past its block context", 2, 1),
}


@pytest.mark.parametrize("text, message, line, column", INVALID.values(), ids=INVALID.keys())
def test_invalid_text_fails_where_it_goes_wrong(text, message, line, column):
    for load in (quendrile.loads, quendrile.loads_all):
        with pytest.raises(QuendrileParseError) as caught:
            load(text)
        assert str(caught.value) == f"{message} at line {line}, column {column}"
    # PyYAML refuses them too, except that it lets tabs indent a quoted
    # continuation line.
    if not message.startswith("a multi-line quoted scalar"):
        with pytest.raises(yaml.YAMLError):
            list(yaml.load_all(text, Loader=yaml.CSafeLoader))
