"""dumps: exact YAML text for each option, float texts and quoting decisions."""

import math

import pytest

import quendrile as q

SAMPLE = {"a": [1, 2], "b": {"c": None}}


@pytest.mark.parametrize(
    "obj, option, width, expected",
    [
        (SAMPLE, 0, None, "a:\n  - 1\n  - 2\nb:\n  c:\n"),
        (SAMPLE, q.OPT_INDENT_2, None, "a:\n  - 1\n  - 2\nb:\n  c:\n"),
        (SAMPLE, q.OPT_INDENT_4, None, "a:\n    - 1\n    - 2\nb:\n    c:\n"),
        (SAMPLE, q.OPT_INDENTLESS_SEQUENCES, None, "a:\n- 1\n- 2\nb:\n  c:\n"),
        (SAMPLE, q.OPT_FLOW_STYLE, None, "{a: [1, 2], b: {c: null}}\n"),
        (SAMPLE, q.OPT_NULL_AS_TILDE, None, "a:\n  - 1\n  - 2\nb:\n  c: ~\n"),
        (SAMPLE, q.OPT_NULL_AS_KEYWORD, None, "a:\n  - 1\n  - 2\nb:\n  c: null\n"),
        ({"b": 1, "a": 2}, q.OPT_SORT_KEYS, None, "a: 2\nb: 1\n"),
        (5, q.OPT_EXPLICIT_START | q.OPT_EXPLICIT_END, None, "---\n5\n...\n"),
        ([{"a": 1, "b": 2}], 0, None, "- a: 1\n  b: 2\n"),
        ([[1, 2], 3], 0, None, "-\n  - 1\n  - 2\n- 3\n"),
        ([], 0, None, "[]\n"),
        ({}, 0, None, "{}\n"),
        ([], q.OPT_FLOW_STYLE, None, "[]\n"),
        (None, 0, None, "null\n"),
        (None, q.OPT_NULL_AS_TILDE, None, "~\n"),
        ([None], 0, None, "-\n"),
        ([""], 0, None, '- ""\n'),
        ([""], q.OPT_SINGLE_QUOTES, None, "- ''\n"),
        ("a\nb", 0, None, "|-\n  a\n  b\n"),
        ({"k": "x\ny\n"}, q.OPT_INDENT_4, None, "k: |\n    x\n    y\n"),
        (["a\r\nb"], 0, None, '- "a\\r\\nb"\n'),
        (["yes", "it's", "a\tb"], q.OPT_SINGLE_QUOTES, None, "- 'yes'\n- it's\n- \"a\\tb\"\n"),
        ({"k": ["a,b", "c"]}, q.OPT_FLOW_STYLE, None, '{k: ["a,b", c]}\n'),
        ({(1, 2): "x"}, 0, None, "[1, 2]: x\n"),
        ({"key": "aaaa bbbb cccc dddd"}, 0, 16, 'key: "aaaa bbbb\n     cccc dddd"\n'),
        ({"key": "aaaa bbbb cccc dddd"}, 0, 0, "key: aaaa bbbb cccc dddd\n"),
        (["x" * 30], 0, 5, "- " + "x" * 30 + "\n"),
        ({"aaaa bbbb cccc": 1}, 0, 5, "aaaa bbbb cccc: 1\n"),
        ({"k": [100, 200, 300, 400]}, q.OPT_FLOW_STYLE, 10, "{k: [100, 200,\n  300, 400]}\n"),
        # a text with a tab is double-quoted, so the tab is an escape and
        # cannot be stripped at a fold
        (["aaaa\t bbbb cccc"], q.OPT_SINGLE_QUOTES, 8, '- "aaaa\\t\n  bbbb\n  cccc"\n'),
    ],
)
def test_layout(obj, option, width, expected):
    assert q.dumps(obj, option=option, width=width).decode() == expected


@pytest.mark.parametrize(
    "value, text",
    [
        (0.0, "0.0"),
        (-0.0, "-0.0"),
        (2.5, "2.5"),
        (0.1, "0.1"),
        (1e15, "1000000000000000.0"),
        (1e16, "1.0e+16"),
        (1e-5, "1.0e-05"),
        (1.5e-7, "1.5e-07"),
        (5e-324, "5.0e-324"),
        (1.7976931348623157e308, "1.7976931348623157e+308"),
        (math.inf, ".inf"),
        (-math.inf, "-.inf"),
        (math.nan, ".nan"),
    ],
)
def test_float_text(value, text):
    assert q.dumps(value) == (text + "\n").encode()


def test_float_digits_are_the_shortest_that_read_back():
    import random

    def digits(text):
        return text.lower().split("e")[0].replace("-", "").replace(".", "").strip("0")

    rng = random.Random(7)
    for _ in range(5000):
        x = rng.choice([rng.random() * 10 ** rng.randint(-30, 30), rng.uniform(-1e6, 1e6), rng.random()])
        text = q.dumps(x).decode().strip()
        assert float(text) == x and digits(text) == digits(repr(x)), (x, text)


Y12, Y11, STRICT = 0, q.OPT_YAML_1_1, q.OPT_PYYAML_COMPAT


@pytest.mark.parametrize(
    "text, quoted_under",
    [
        ("plain text", ()),
        ("yes", (Y12, Y11, STRICT)),
        ("y", (Y11,)),
        ("=", (Y12, Y11, STRICT)),
        ("null", (Y12, Y11, STRICT)),
        ("~", (Y12, Y11, STRICT)),
        ("...", (Y12, Y11, STRICT)),
        ("...x", ()),
        ("- a", (Y12, Y11, STRICT)),
        ("a: b", (Y12, Y11, STRICT)),
        ("a:b", ()),
        ("a #b", (Y12, Y11, STRICT)),
        ("a#b", ()),
        ("~x", ()),
        ("1:30", (Y11, STRICT)),
        ("0b101", (Y12, Y11, STRICT)),
        ("1_000", (Y12, Y11, STRICT)),
        ("_1", (Y11,)),
        ("2001-12-14", (Y11, STRICT)),
        ("2001-12-14 21:59:43.10 -5", (Y11, STRICT)),
        ("2001-1-1", ()),
        ("\ufeffa", (Y12, Y11, STRICT)),
        ("x\u0085y", (Y11, STRICT)),
        ("x\u2028y", (Y11, STRICT)),
        ("x\u2029y", (Y11, STRICT)),
    ],
)
def test_quoting_per_mode(text, quoted_under):
    for mode in (Y12, Y11, STRICT):
        written = q.dumps([text], option=mode).decode()
        assert (written != f"- {text}\n") == (mode in quoted_under), (mode, written)


@pytest.mark.parametrize("mode", [Y11, STRICT])
@pytest.mark.parametrize("extra", [0, q.OPT_SINGLE_QUOTES])
def test_line_separators_are_escaped_for_yaml11_readers(mode, extra):
    written = q.dumps(["x\u0085y\u2028z\u2029", "a\n\u2028"], option=mode | extra).decode()
    assert written == '- "x\\Ny\\Lz\\P"\n- "a\\n\\L"\n'


def test_line_separators_stay_raw_for_yaml12_readers():
    assert q.dumps(["x\u0085y", "a\n\u2028"]).decode() == "- x\u0085y\n- |-\n  a\n  \u2028\n"


def test_sorted_keys_order_mixed_kinds():
    obj = {"b": 0, (1,): 1, 2.5: 2, True: 3, None: 4, "a": 5, 3: 6, False: 7, (0,): 8, "ab": 9}
    written = q.dumps(obj, option=q.OPT_SORT_KEYS).decode()
    assert written == "null: 4\nfalse: 7\ntrue: 3\n2.5: 2\n3: 6\na: 5\nab: 9\nb: 0\n[1]: 1\n[0]: 8\n"


def test_sorted_keys_compare_big_ints_and_floats_exactly():
    # Through a 64-bit float these would all tie with 2.0**54.
    keys = [2**54 + 2, 2.0**54 + 4, 2**54 + 1, 2.0**54, 2**64, -(2**70), float("nan"), -math.inf, -1.5]
    written = q.dumps(dict.fromkeys(keys, 0), option=q.OPT_SORT_KEYS | q.OPT_FLOW_STYLE).decode()
    assert written == (
        "{-.inf: 0, -1180591620717411303424: 0, -1.5: 0, 1.8014398509481984e+16: 0, 18014398509481985: 0,"
        " 18014398509481986: 0, 1.8014398509481988e+16: 0, 18446744073709551616: 0, .nan: 0}\n"
    )


def test_equal_sort_keys_keep_input_order():
    written = q.dumps([{(2,): "a", (1,): "b", 0.0: "zero", -0.0: "z"}], option=q.OPT_SORT_KEYS).decode()
    assert written == "- 0.0: z\n  [2]: a\n  [1]: b\n"


def test_tagged_keys_after_the_first_use_the_explicit_form():
    obj = {q.QuendrileTag("!k", "a"): 1, q.QuendrileTag("!k", "b"): 2}
    assert q.dumps(obj).decode() == "!k a: 1\n? !k b\n: 2\n"


def test_tagged_values_layout():
    tag = q.QuendrileTag
    assert q.dumps(tag("!t", {"a": 1})).decode() == "!t\n  a: 1\n"
    assert q.dumps({"k": tag("!t", [1])}, option=q.OPT_INDENTLESS_SEQUENCES).decode() == "k: !t\n  - 1\n"
    assert q.dumps([tag("!t", None)]).decode() == "- !t\n"
    assert q.dumps([tag("!t", [1])], option=q.OPT_FLOW_STYLE).decode() == "[!t [1]]\n"


def test_overlong_keys_use_the_explicit_form():
    key = "k" * 1100
    assert q.dumps({key: 1}).decode() == f"? {key}\n: 1\n"
    assert q.loads(q.dumps({key: 1}, option=q.OPT_FLOW_STYLE)) == {key: 1}


def test_threads_dumping_at_once_get_the_texts_of_single_calls():
    import threading

    documents = [{"n": i, "items": [f"text {j}" for j in range(2000)], "f": i / 7} for i in range(8)]
    expected = [(q.dumps(doc), q.to_json(doc)) for doc in documents]
    results = [None] * len(documents)

    def work(index):
        for _ in range(20):
            got = (q.dumps(documents[index]), q.to_json(documents[index]))
            if got != expected[index]:
                results[index] = got
                return
        results[index] = expected[index]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(documents))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == expected
