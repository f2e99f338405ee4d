"""loads and loads_all with OPT_ANNOTATED: source records, plain values where
no annotation applies, tags, aliases, merge keys, the load checks, pickling
and hostile input."""

import datetime
import logging
import os
import pickle
import subprocess
import sys

import pytest

import quendrile
from quendrile import (
    OPT_ANNOTATE_NUMBERS,
    OPT_ANNOTATED,
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_DUPLICATE_KEYS_WARN,
    OPT_PASSTHROUGH_TAG,
    OPT_PYYAML_COMPAT,
    OPT_REJECT_COMPLEX_KEYS,
    OPT_ROUND_TRIP,
    OPT_TIMESTAMPS,
    OPT_YAML_1_1,
    OPT_YAML_1_1_WARN,
    QuendrileAnnotatedDict,
    QuendrileAnnotatedFloat,
    QuendrileAnnotatedInt,
    QuendrileAnnotatedList,
    QuendrileAnnotatedStr,
    QuendrileTag,
)
from quendrile.exceptions import QuendrileComplexKeyError, QuendrileDuplicateKeyError, QuendrileParseError

A = OPT_ANNOTATED
NUMBERS = OPT_ANNOTATED | OPT_ANNOTATE_NUMBERS

SCALAR_FIELDS = ("__line__", "__column__", "__file__", "__end_line__", "__end_column__", "__style__",
                 "__source_tag__", "__source_target__", "__offset__", "__end_offset__")
CONTAINER_FIELDS = ("__line__", "__column__", "__file__", "__end_line__", "__end_column__", "__source_tag__",
                    "__source_target__", "__offset__", "__end_offset__")


def record(value):
    fields = SCALAR_FIELDS if hasattr(value, "__style__") else CONTAINER_FIELDS
    return tuple(getattr(value, name) for name in fields)


@pytest.fixture
def warnings_logged(caplog):
    caplog.set_level(logging.WARNING, logger="quendrile")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "quendrile"]


class TestRecords:
    def test_key_value_and_mapping(self):
        loaded = quendrile.loads("a: 1", option=A)
        assert type(loaded) is QuendrileAnnotatedDict
        assert record(loaded) == (1, 1, None, 1, 5, None, None, 0, 4)
        (key,) = loaded
        assert type(key) is QuendrileAnnotatedStr
        assert record(key) == (1, 1, None, 1, 2, "plain", None, None, 0, 1)
        assert type(loaded["a"]) is int

    def test_numbers_on_request(self):
        value = quendrile.loads("a: 1", option=NUMBERS)["a"]
        assert type(value) is QuendrileAnnotatedInt and value == 1
        assert record(value) == (1, 4, None, 1, 5, "plain", None, None, 3, 4)
        value = quendrile.loads("- 2.5", option=NUMBERS)[0]
        assert type(value) is QuendrileAnnotatedFloat and value == 2.5

    @pytest.mark.parametrize("text, style", [
        ("'x'", "single"),
        ('"x"', "double"),
        ("|\n  x\n", "literal"),
        (">\n  x\n", "folded"),
        ("x", "plain"),
    ])
    def test_styles(self, text, style):
        assert quendrile.loads("- " + text, option=A)[0].__style__ == style

    @pytest.mark.parametrize("text, expected", [
        ("true", True),
        ("null", None),
        ("123456789012345678901234567890", 123456789012345678901234567890),
        ("!!str", ""),
    ])
    def test_other_scalars_stay_plain(self, text, expected):
        value = quendrile.loads("- " + text, option=NUMBERS)[0]
        assert type(value) is type(expected) and value == expected

    @pytest.mark.parametrize("option, expected", [
        (A | OPT_TIMESTAMPS, QuendrileAnnotatedStr),
        (A | OPT_PYYAML_COMPAT, datetime.date),
    ])
    def test_dates_only_under_strict_yaml11(self, option, expected):
        assert type(quendrile.loads("- 2024-01-02", option=option)[0]) is expected

    def test_multibyte_text_counts_bytes_for_offsets_and_characters_for_columns(self):
        loaded = quendrile.loads("é: ü", option=A)
        (key,) = loaded
        value = loaded[key]
        assert (key.__offset__, key.__end_offset__, key.__end_column__) == (0, 2, 2)
        assert (value.__column__, value.__offset__, value.__end_offset__) == (4, 4, 6)

    def test_root_path_names_the_file(self):
        loaded = quendrile.loads("a: [x]", option=A, root_path="conf/app.yaml")
        (key,) = loaded
        assert loaded.__file__ == key.__file__ == loaded["a"].__file__ == loaded["a"][0].__file__ == "conf/app.yaml"
        undecodable = os.fsdecode(b"conf/\xff.yaml")
        assert quendrile.loads("a: 1", option=A, root_path=undecodable).__file__ == "conf/\ufffd.yaml"

    def test_loads_all_names_no_file(self):
        documents = quendrile.loads_all("a: 1\n---\n- b\n", option=A)
        assert [type(d) for d in documents] == [QuendrileAnnotatedDict, QuendrileAnnotatedList]
        assert documents[1].__line__ == 3 and documents[1][0].__file__ is None

    def test_empty_streams_and_documents(self):
        assert quendrile.loads("", option=A) is None
        assert quendrile.loads_all("# nothing\n", option=A) == []
        # The first document is empty, however much the next one holds.
        assert quendrile.loads("---\n---\na: 1\n", option=A) is None
        assert quendrile.loads_all("---\n---\na: 1\n", option=A) == [None, {"a": 1}]


# A collection's positions give its exact text: a flow collection ends just
# past its closing bracket, and so does a block collection that ends with
# one. (text, path to the node, its text, (line, column, end line, end column))
COLLECTION_ENDS = {
    "nested flow": ("a: [1, [2, 3]]\n", ["a"], "[1, [2, 3]]", (1, 4, 1, 15)),
    "inner flow": ("a: [1, [2, 3]]\n", ["a", 1], "[2, 3]", (1, 8, 1, 14)),
    "block over flow": ("a: [1, [2, 3]]\n", [], "a: [1, [2, 3]]", (1, 1, 1, 15)),
    "flow mapping at the root": ("{a: 1, b: {c: 2}}\n", [], "{a: 1, b: {c: 2}}", (1, 1, 1, 18)),
    "nested flow mapping": ("{a: 1, b: {c: 2}}\n", ["b"], "{c: 2}", (1, 11, 1, 17)),
    "multi-line flow": ("a: [1,\n  2\n  ]\nb: 1\n", ["a"], "[1,\n  2\n  ]", (1, 4, 3, 4)),
    "empty flow mapping": ("a: {}\n", ["a"], "{}", (1, 4, 1, 6)),
    "empty flow sequence and a comment": ("a: [ ]  # c\n", ["a"], "[ ]", (1, 4, 1, 7)),
    "block sequence of flows": ("- [a, b]\n- {x: é}\n", [], "- [a, b]\n- {x: é}", (1, 1, 2, 9)),
    "flow with properties": ("a: !t &x [1]\n", ["a"], "[1]", (1, 10, 1, 13)),
}


@pytest.mark.parametrize("text, path, source, position", COLLECTION_ENDS.values(), ids=COLLECTION_ENDS.keys())
def test_a_collection_ends_at_its_closing_bracket(text, path, source, position):
    data = text.encode()
    value = quendrile.loads(text, option=A)
    for step in path:
        value = value[step]
    assert (data[value.__offset__:value.__end_offset__].decode(),
            (value.__line__, value.__column__, value.__end_line__, value.__end_column__)) == (source, position)
    document = quendrile.loads(text, option=OPT_ROUND_TRIP)
    node = document.node
    for step in path:
        node = node[step]
    assert (data[node.offset:node.end_offset].decode(), node.range()) == (source, position)
    view = document[path[0]] if path else document
    for step in path[1:]:
        view = view[step]
    assert view.range() == position


class TestTags:
    def test_hooks_receive_annotated_objects(self):
        seen = []
        loaded = quendrile.loads("p: !point {x: 1}", option=A, tags={"!point": lambda v: seen.append(v) or "P"})
        assert loaded["p"] == "P"
        (point,) = seen
        assert type(point) is QuendrileAnnotatedDict and point.__source_tag__ == "!point"

    def test_without_a_hook_the_annotated_object_is_the_result(self):
        point = quendrile.loads("p: !point {x: 1}", option=A)["p"]
        assert type(point) is QuendrileAnnotatedDict and point.__source_tag__ == "!point"

    def test_directive_tags_without_their_option(self):
        seen = []
        loaded = quendrile.loads("f: !include other.yaml", option=A, tag_handler=lambda t, v: seen.append((t, v)) or v)
        ((tag, value),) = seen
        assert tag == "!include" and type(value) is QuendrileAnnotatedStr
        assert (value.__source_tag__, value.__source_target__, value.is_include) == ("!include", None, True)
        assert loaded["f"] is value

    def test_core_tags_never_reach_the_hooks(self):
        loaded = quendrile.loads("- !!int '5'\n- !!str 5\n", option=NUMBERS, tag_handler=pytest.fail)
        assert loaded == [5, "5"] and loaded[1].__source_tag__ is None

    def test_passthrough(self):
        tagged = quendrile.loads("- !x [1]", option=A | OPT_PASSTHROUGH_TAG)[0]
        assert type(tagged) is QuendrileTag and type(tagged.value) is QuendrileAnnotatedList

    def test_a_hook_that_makes_a_key_unhashable(self):
        with pytest.raises(TypeError):
            quendrile.loads("!k a: 1", option=A, tags={"!k": list})


class TestAliases:
    def test_aliases_share_their_anchors_object(self):
        loaded = quendrile.loads("a: &x [1]\nb: *x\nc: *x\n", option=A)
        assert loaded["a"] is loaded["b"] is loaded["c"]

    @pytest.mark.parametrize("text, expected", [
        # The latest definition before an alias is the one it means, everywhere.
        ("- &a x\n- &a [1]\n- {*a : 1}\n", ["x", [1], {(1,): 1}]),
        ("- &a 1\n- *a\n- &a 2\n- *a\n", [1, 1, 2, 2]),
        ("- &a 1\n- &a [*a]\n- *a\n", [1, [1], [1]]),
        # A key is complete before its value, which is converted first.
        ("&a k: *a\n", {"k": "k"}),
        ("? &a [x]\n: *a\n", {("x",): ["x"]}),
        ("- &m {a: 1}\n- {*m : 2}\n", [{"a": 1}, {(("a", 1),): 2}]),
    ])
    def test_aliases_agree_with_the_plain_road(self, text, expected):
        for option in (0, A, NUMBERS):
            assert quendrile.loads(text, option=option) == expected

    def test_an_anchor_met_first_through_an_alias_is_converted_once(self):
        calls = []
        loaded = quendrile.loads("? &k !t [1, 2]\n: [*k, *k]\n", option=A,
                                 tags={"!t": lambda v: calls.append(v) or tuple(v)})
        assert loaded == {(1, 2): [(1, 2), (1, 2)]}
        # The anchored node is converted once, for the aliases; the key's own
        # hook call takes its tuple form.
        assert [type(call) for call in calls] == [QuendrileAnnotatedList, tuple]
        first, second = loaded[(1, 2)]
        assert first is second

    def test_aliases_stay_within_their_document(self):
        with pytest.raises(QuendrileParseError):
            quendrile.loads_all("- &a 1\n---\n- *a\n", option=A)
        documents = quendrile.loads_all("- &a 1\n- *a\n---\n- &a 2\n- *a\n", option=A)
        assert documents == [[1, 1], [2, 2]]


MERGES = [
    "base: &b {x: 1, y: 2}\nm:\n  <<: *b\n  y: 3\n",
    "a: &a {x: 1}\nb: &b {x: 2, z: 3}\nm:\n  <<: [*a, *b]\n",
    "m:\n  x: 0\n  <<: {x: 1, w: 2}\n",
    "m:\n  <<: 1\n  <<: [2, 3]\n",
    "m:\n  <<: 1\n  '<<': kept\n",
    "m:\n  <<: null\n  k: v\n",
]


@pytest.mark.parametrize("text", MERGES)
def test_merge_keys_agree_with_the_plain_road(text):
    assert quendrile.loads(text, option=A) == quendrile.loads(text)


def large_document(entries):
    # Nested collections, merges, collection keys and tags, repeated: the
    # conversion frees converted subtrees in batches while it goes on.
    lines = []
    for i in range(entries):
        lines += [f"e{i}:", f"  <<: {{m{i}: [1, {{x: {i}}}]}}", f"  ? [k{i}, {{n: {i}}}]", f"  : !!str {i}",
                  f"  items: [a{i}, [b, c], {{d: e}}]", f"  last: 'q{i}'"]
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("entries", [1, 3000])
def test_large_documents_agree_with_the_plain_road(entries):
    text = large_document(entries)
    stream = f"{text}---\n{text}...\n--- [{text.count(chr(10))}]\n"
    annotated = quendrile.loads_all(stream, option=A)
    assert annotated == quendrile.loads_all(stream)
    assert quendrile.loads(text, option=A) == annotated[0]
    last = annotated[0][f"e{entries - 1}"]
    assert (last["last"].__line__, last["last"].__style__) == (6 * entries, "single")
    assert last["last"].__offset__ == text.rindex("'q")
    assert last["items"][1].__column__ == len(f"  items: [a{entries - 1}, ") + 1
    assert annotated[1][f"e{entries - 1}"]["last"].__line__ == 12 * entries + 1


def test_merged_keys_compare_by_python_equality():
    # Unlike the plain road, which tells 1 from 1.0 by type, the explicit key wins.
    assert quendrile.loads("m:\n  1: a\n  <<: {1.0: b, 2: c}\n", option=A) == {"m": {1: "a", 2: "c"}}


class TestMergeGuards:
    def test_a_list_that_contains_itself(self):
        def self_containing(_value):
            looped = []
            looped.append(looped)
            return looped

        with pytest.raises(RecursionError):
            quendrile.loads("<<: !loop x\n", option=A, tags={"!loop": self_containing})

    def test_a_deep_chain_of_lists_raises_recursion_error_or_loads(self):
        chain = "l0: &l0 {a: 1}\n" + "".join(f"l{i}: &l{i} [*l{i - 1}]\n" for i in range(1, 1500))
        text = chain + "m:\n  <<: *l1499\n"
        try:
            loaded = quendrile.loads(text, option=A)
        except RecursionError:
            return
        assert loaded["m"] == {"a": 1}

    def test_merge_keys_that_convert_to_different_keys(self):
        # "!!merge x" is a merge key like "<<", whatever its text: a source
        # that is no mapping joins the one open "<<" slot.
        text = "<<: 2\n!!merge x: 3\n<<: 4\n"
        assert quendrile.loads(text, option=A) == quendrile.loads(text) == {"<<": [2, 3, 4]}


class TestLoadChecks:
    def test_duplicate_key_error(self):
        with pytest.raises(QuendrileDuplicateKeyError) as raised:
            quendrile.loads("a: 1\nb:\n  c: 1\n  c: 2\n", option=A | OPT_DUPLICATE_KEYS_ERROR)
        error = raised.value
        assert str(error) == "duplicate mapping key: c at line 4, column 3"
        assert (error.file, error.line, error.column) == (None, 4, 3)

    @pytest.mark.parametrize("text, option", [
        ("1: a\n1.0: b\n", 0),
        ("1: a\ntrue: b\n", 0),
        ("0x10: a\n16: b\n", 0),
        ("1e19: a\n10000000000000000000: b\n", 0),
        ("123_456_789_012_345_678_901: a\n123456789012345678901: b\n", OPT_YAML_1_1),
        ("- &k x\n- {x: 1, *k : 2}\n", 0),
        ("[1, a]: x\n[1.0, a]: y\n", 0),
        ("? ''\n: x\n? !!str\n: y\n", 0),
    ])
    def test_keys_python_folds_are_duplicates(self, text, option):
        with pytest.raises(QuendrileDuplicateKeyError):
            quendrile.loads(text, option=A | OPT_DUPLICATE_KEYS_ERROR | option)
        with pytest.raises(QuendrileDuplicateKeyError):
            quendrile.loads_all(text, option=A | OPT_DUPLICATE_KEYS_ERROR | option)

    @pytest.mark.parametrize("text", [
        "'1': a\n1: b\n",
        "<<: {a: 1}\n<<: {b: 2}\n",
        "- &k 1\n- {*k : 1, &k 2 : 0}\n",
    ])
    def test_keys_python_keeps_apart_are_not(self, text):
        quendrile.loads(text, option=A | OPT_DUPLICATE_KEYS_ERROR)

    def test_warnings_in_order(self, warnings_logged):
        text = "a: 1\nx: {b: 1, b: 2}\na: on\n"
        loaded = quendrile.loads(text, option=A | OPT_DUPLICATE_KEYS_WARN | OPT_YAML_1_1 | OPT_YAML_1_1_WARN)
        assert loaded["a"] is True
        # Repeats inside an earlier pair come before the repeat of a later pair.
        assert warnings_logged() == [
            "duplicate mapping key 'b' at line 2, column 11; keeping the last value",
            "duplicate mapping key 'a' at line 3, column 1; keeping the last value",
            "YAML 1.1 syntax 'on' resolves as bool in 1.1 but str in 1.2 at line 3, column 4",
        ]

    def test_the_plain_decoder_checks_first(self):
        with pytest.raises(QuendrileComplexKeyError):
            quendrile.loads("[1]: a\n", option=A | OPT_REJECT_COMPLEX_KEYS)
        with pytest.raises(QuendrileParseError):
            quendrile.loads("a: *nowhere\n", option=A)


def test_annotated_objects_pickle_with_their_positions():
    loaded = quendrile.loads("k: [text, 1, 2.5, {n: v}]\n", option=NUMBERS, root_path="f.yaml")
    restored = pickle.loads(pickle.dumps(loaded))
    assert restored == loaded

    def pairs(a, b):
        yield a, b
        if isinstance(a, dict):
            for (ka, va), (kb, vb) in zip(a.items(), b.items()):
                yield from pairs(ka, kb)
                yield from pairs(va, vb)
        elif isinstance(a, list):
            for x, y in zip(a, b):
                yield from pairs(x, y)

    for original, copy in pairs(loaded, restored):
        assert type(copy) is type(original)
        assert record(copy) == record(original)


LOL = "a0: &l0 lol\n" + "".join(f"a{i}: &l{i} [{', '.join([f'*l{i - 1}'] * 10)}]\n" for i in range(1, 10))
# About a million nodes behind one anchor, then every entry keyed by it.
ALIAS_KEYS = ("a0: &l0 lol\n" + "".join(f"a{i}: &l{i} [{', '.join([f'*l{i - 1}'] * 10)}]\n" for i in range(1, 7))
              + "m:\n" + "".join(f"  ? *l6\n  : {i}\n" for i in range(3000)))

HOSTILE = """
import resource, sys, time
import quendrile
text = sys.stdin.read()
start = time.perf_counter()
try:
    quendrile.loads(text, option=int(sys.argv[1]))
    outcome = "loaded"
except quendrile.QuendrileParseError:
    outcome = "refused"
print(outcome, time.perf_counter() - start, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def run_hostile(text, option):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [os.path.dirname(os.path.dirname(quendrile.__file__)),
                                                      env.get("PYTHONPATH")]))
    done = subprocess.run([sys.executable, "-c", HOSTILE, str(option)], input=text, capture_output=True, text=True,
                          env=env, timeout=600)
    assert done.returncode == 0, done.stderr
    outcome, seconds, peak_kib = done.stdout.split()[-3:]
    return outcome, float(seconds), int(peak_kib)


@pytest.mark.parametrize("text", [LOL, ALIAS_KEYS], ids=["lol bomb", "alias keys"])
def test_alias_bombs_cost_what_the_plain_road_costs(text):
    # Both roads end in the plain decoder's node budget; nothing on the
    # annotated road may multiply the work or the memory beyond it. (A
    # multiplied conversion would take hours; the bounds are loose so that
    # sanitizer builds and busy machines pass.)
    plain = run_hostile(text, 0)
    annotated = run_hostile(text, A)
    assert annotated[0] == plain[0]
    assert annotated[1] < 3 * plain[1] + 1
    assert annotated[2] < 2 * plain[2] + 200_000


def test_deep_alias_chains_convert_without_a_deep_stack():
    text = "l0: &l0 x\n" + "".join(f"l{i}: &l{i} [*l{i - 1}]\n" for i in range(1, 3000))
    loaded = quendrile.loads(text, option=A)
    node = loaded["l2999"]
    for _ in range(2999):
        node = node[0]
    assert node == "x"


def test_without_the_package_strings_fail_and_numbers_load(run_in_fresh_interpreter):
    done = run_in_fresh_interpreter(
        "import importlib.util, os, sys\n"
        "import quendrile\n"
        "path = quendrile._quendrile.__file__\n"
        "sys.modules['quendrile'] = None\n"
        "spec = importlib.util.spec_from_file_location('_quendrile', path)\n"
        "module = importlib.util.module_from_spec(spec)\n"
        "spec.loader.exec_module(module)\n"
        "print(module.loads('[1, 2]', option=module.OPT_ANNOTATED))\n"
        "try:\n"
        "    module.loads('[a]', option=module.OPT_ANNOTATED)\n"
        "except ImportError as error:\n"
        "    print(type(error).__name__)\n")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[:2] == ["[1, 2]", "ModuleNotFoundError"]
