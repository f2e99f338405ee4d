"""loads and loads_all on the plain road: reading decisions, results, keys, numbers and dates."""

import datetime
import gc
import logging
import math
import sys

import pytest

import quendrile
from quendrile import (
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_DUPLICATE_KEYS_WARN,
    OPT_ENV_VAR,
    OPT_INCLUDES,
    OPT_NULL_AS_KEYWORD,
    OPT_NULL_AS_TILDE,
    OPT_PYYAML_COMPAT,
    OPT_REJECT_COMPLEX_KEYS,
    OPT_SECRETS,
    OPT_TIMESTAMPS,
    OPT_UPGRADE_1_1,
    OPT_YAML_1_1,
    OPT_YAML_1_1_WARN,
)
from quendrile.exceptions import (
    QuendrileComplexKeyError,
    QuendrileDecodeError,
    QuendrileDuplicateKeyError,
    QuendrileParseError,
)


@pytest.fixture
def warnings_logged(caplog):
    """The texts logged on the "quendrile" logger during the test."""
    caplog.set_level(logging.WARNING, logger="quendrile")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "quendrile"]


# (text, option, expected result or exception class, number of warnings)
SWITCHES = {
    "1.2 by default": ("yes", 0, "yes", 0),
    "1.1 by option": ("yes", OPT_YAML_1_1, True, 0),
    "1.1 by upgrade option": ("yes", OPT_UPGRADE_1_1, True, 0),
    "1.1 by directive": ("%YAML 1.1\n---\nyes", 0, True, 0),
    "directive 1.2 beats option": ("%YAML 1.2\n---\nyes", OPT_YAML_1_1, "yes", 0),
    "strict 1.1 beats directive 1.2": ("%YAML 1.2\n---\nyes", OPT_PYYAML_COMPAT, True, 0),
    "1.1 warnings when reading 1.1": ("yes", OPT_YAML_1_1 | OPT_YAML_1_1_WARN, True, 1),
    "1.1 warnings by directive": ("%YAML 1.1\n---\nyes", OPT_YAML_1_1_WARN, True, 1),
    "no 1.1 warnings when reading 1.2": ("yes", OPT_YAML_1_1_WARN, "yes", 0),
    "no 1.1 warnings under directive 1.2": (
        "%YAML 1.2\n---\nyes", OPT_PYYAML_COMPAT | OPT_YAML_1_1_WARN, True, 0),
    "timestamps off": ("2024-01-02", 0, "2024-01-02", 0),
    "timestamps on": ("2024-01-02", OPT_TIMESTAMPS, datetime.date(2024, 1, 2), 0),
    "timestamps by compat": ("2024-01-02", OPT_PYYAML_COMPAT, datetime.date(2024, 1, 2), 0),
    "duplicates silent": ("a: 1\na: 2", 0, {"a": 2}, 0),
    "duplicates warned": ("a: 1\na: 2", OPT_DUPLICATE_KEYS_WARN, {"a": 2}, 1),
    "duplicates refused": ("a: 1\na: 2", OPT_DUPLICATE_KEYS_ERROR, QuendrileDuplicateKeyError, 0),
    "refusal wins over warning": (
        "a: 1\na: 2", OPT_DUPLICATE_KEYS_ERROR | OPT_DUPLICATE_KEYS_WARN, QuendrileDuplicateKeyError, 0),
    "complex key as tuple": ("[1, 2]: x", 0, {(1, 2): "x"}, 0),
    "complex key refused": ("[1, 2]: x", OPT_REJECT_COMPLEX_KEYS, QuendrileComplexKeyError, 0),
    "null style bits ignored": ("a: ~", OPT_NULL_AS_KEYWORD | OPT_NULL_AS_TILDE, {"a": None}, 0),
}


@pytest.mark.parametrize("load", [quendrile.loads, lambda t, **k: quendrile.loads_all(t, **k)[0]],
                         ids=["loads", "loads_all"])
@pytest.mark.parametrize("text, option, expected, warnings", SWITCHES.values(), ids=SWITCHES.keys())
def test_reading_switches(load, text, option, expected, warnings, warnings_logged):
    if isinstance(expected, type):
        with pytest.raises(expected):
            load(text, option=option)
    else:
        result = load(text, option=option)
        assert result == expected and type(result) is type(expected)
    assert len(warnings_logged()) == warnings


def test_warnings_reach_the_logger_in_order(warnings_logged):
    assert quendrile.loads("a: 1\na: 2\nb: 1\nb: 2", option=OPT_DUPLICATE_KEYS_WARN) == {"a": 2, "b": 2}
    assert warnings_logged() == [
        "duplicate mapping key 'a' at line 2, column 1; keeping the last value",
        "duplicate mapping key 'b' at line 4, column 1; keeping the last value",
    ]


def test_a_failing_logger_loses_the_warning_not_the_result():
    def broken(record):
        raise RuntimeError("logging is broken")

    logger = logging.getLogger("quendrile")
    logger.addFilter(broken)
    try:
        assert quendrile.loads("a: 1\na: 2", option=OPT_DUPLICATE_KEYS_WARN) == {"a": 2}
    finally:
        logger.removeFilter(broken)


@pytest.mark.parametrize("text, first, every", [
    ("", None, []),
    ("# only a comment\n", None, []),
    ("---", None, [None]),
    ("a: 1\n---\nb: 2", {"a": 1}, [{"a": 1}, {"b": 2}]),
    ("--- 1\n--- [2]\n...\n", 1, [1, [2]]),
])
def test_documents(text, first, every):
    assert quendrile.loads(text) == first
    assert quendrile.loads_all(text) == every


@pytest.mark.parametrize("text, option, error", [
    ("a: 1\n---\n[b", 0, QuendrileParseError),
    ("a: 1\n---\nb: 1\nb: 2", OPT_DUPLICATE_KEYS_ERROR, QuendrileDuplicateKeyError),
    ("a: 1\n---\nb: 2\n---\n*x", 0, QuendrileParseError),
])
def test_later_documents_are_still_checked(text, option, error):
    for load in (quendrile.loads, quendrile.loads_all):
        with pytest.raises(error):
            load(text, option=option)


def test_errors_carry_their_position():
    with pytest.raises(QuendrileParseError) as caught:
        quendrile.loads("a: 1\nb: [1, 2\n")
    assert caught.value.line >= 2 and caught.value.column >= 1 and caught.value.file is None
    assert f"at line {caught.value.line}, column {caught.value.column}" in str(caught.value)


class TestArgumentChecks:
    def test_schema_resolver_needs_auto(self):
        with pytest.raises(ValueError, match='schema_resolver requires schema="auto"'):
            quendrile.loads("a: 1", schema_resolver=lambda ref: None)

    def test_auto_needs_a_resolver_even_for_empty_text(self):
        with pytest.raises(ValueError, match="requires a schema_resolver callable"):
            quendrile.loads("", schema="auto")

    def test_resolver_called_only_for_an_in_file_reference(self):
        calls = []

        def resolver(reference):
            calls.append(reference)

        assert quendrile.loads("a: 1", schema="auto", schema_resolver=resolver) == {"a": 1}
        assert calls == []
        text = "# yaml-language-server: $schema=./s.json\na: 1\n"
        assert quendrile.loads(text, schema="auto", schema_resolver=resolver) == {"a": 1}
        assert calls == ["./s.json"]

    def test_resolver_exception_reaches_the_caller(self):
        error = LookupError("no such schema")

        def resolver(reference):
            raise error

        with pytest.raises(LookupError) as caught:
            quendrile.loads("# yaml-language-server: $schema=x\na: 1", schema="auto",
                            schema_resolver=resolver)
        assert caught.value is error

    def test_tags_checked_after_the_resolver_ran(self):
        calls = []
        with pytest.raises(TypeError, match="tags must be a dict"):
            quendrile.loads("# yaml-language-server: $schema=x\na: 1", schema="auto",
                            schema_resolver=calls.append, tags=[])
        assert calls == ["x"]
        with pytest.raises(TypeError, match="tags must be a dict"):
            quendrile.loads_all("a: 1", tags=[])


    @pytest.mark.parametrize("option", [OPT_INCLUDES, OPT_SECRETS, OPT_ENV_VAR])
    def test_loads_all_refuses_includes_even_for_empty_text(self, option):
        with pytest.raises(ValueError, match=r"loads_all\(\) does not support OPT_INCLUDES"):
            quendrile.loads_all("", option=option)

    def test_bad_option_carries_its_note(self):
        for load in (quendrile.loads, quendrile.loads_all):
            with pytest.raises(OverflowError) as caught:
                load("a: 1", option=-1)
            assert "while processing 'option'" in caught.value.__notes__

    def test_data_by_keyword_is_refused(self):
        with pytest.raises(TypeError):
            quendrile.loads_all(data="a: 1")


class TestKeys:
    def test_equal_numbers_fold_as_in_python(self):
        result = quendrile.loads("1: a\n1.0: b\ntrue: c")
        assert result == {1: "c"} and type(next(iter(result))) is int

    def test_last_repeated_key_wins_at_first_position(self):
        assert list(quendrile.loads("a: 1\nb: 2\na: 3").items()) == [("a", 3), ("b", 2)]

    @pytest.mark.parametrize("key, expected", [
        ("[1, [2, 3]]", (1, (2, 3))),
        ("{a: 1}", (("a", 1),)),
        ("[]", ()),
        ("{}", ()),
        ("[{b: [1]}]", ((("b", (1,)),),)),
    ])
    def test_complex_keys_become_tuples(self, key, expected):
        assert quendrile.loads(f"? {key}\n: x") == {expected: "x"}

    def test_keys_are_one_interned_object_across_mappings_and_documents(self):
        first, second = quendrile.loads_all("- name: 1\n- name: 2\n---\nname: 3")
        keys = [next(iter(first[0])), next(iter(first[1])), next(iter(second))]
        assert keys[0] is keys[1] is keys[2] is sys.intern("name")

    def test_keys_are_interned_across_calls_and_table_growth(self):
        # Thousands of keys grow the key table; short ASCII keys are also
        # remembered between calls, long and non-ASCII ones are not, and
        # texts that differ only after byte 64 or by an escape stay apart.
        keys = [f"key_{i}" for i in range(3000)] + [
            "é", "ключ", "a" * 64, "a" * 64 + "b", "a" * 64 + "c", "", "nul\0byte", "nul",
        ]
        text = "\n".join(f'"{k.replace(chr(0), chr(92) + "0")}": {i}' for i, k in enumerate(keys))
        for _ in range(2):
            loaded = quendrile.loads(text)
            assert list(loaded) == keys
            assert all(key is sys.intern(key) for key in loaded)
            assert list(loaded.values()) == list(range(len(keys)))

    def test_values_are_not_interned(self):
        left, right = quendrile.loads("[some text, some text]")
        assert left == right and left is not right

    @pytest.mark.parametrize("handler_result", [[1], {"a": 1}, set()])
    def test_unhashable_key(self, handler_result):
        with pytest.raises(QuendrileDecodeError, match="^mapping key is not hashable in Python$"):
            quendrile.loads("!k a: 1", tag_handler=lambda tag, value: handler_result)

    def test_key_whose_hash_raises(self):
        class Unhashable:
            def __hash__(self):
                raise RuntimeError("no hash")

        with pytest.raises(QuendrileDecodeError) as caught:
            quendrile.loads("!k a: 1", tag_handler=lambda tag, value: Unhashable())
        assert caught.value.__context__ is None  # Python's own error is not kept


@pytest.mark.parametrize("text, option, expected", [
    ("123456789012345678901234567890", 0, 123456789012345678901234567890),
    ("-123456789012345678901234567890", 0, -123456789012345678901234567890),
    ("9223372036854775807", 0, 2**63 - 1),
    ("9223372036854775808", 0, 2**63),
    ("-9223372036854775809", 0, -(2**63) - 1),
    ("0x" + "f" * 40, 0, 16**40 - 1),
    ("0o" + "7" * 30, 0, 8**30 - 1),
    ("+1_000_000_000_000_000_000_000", OPT_YAML_1_1, 10**21),  # kept as written, separators and all
    ("-0b" + "1" * 70, OPT_YAML_1_1, -(2**70 - 1)),
])
def test_integers_of_any_size(text, option, expected):
    result = quendrile.loads(text, option=option)
    assert result == expected and type(result) is int


@pytest.mark.parametrize("load", [
    lambda text, option: quendrile.loads(text, option=option)["v"],
    lambda text, option: quendrile.loads_all(text, option=option)[0]["v"],
], ids=["loads", "loads_all"])
@pytest.mark.parametrize("text, option, as_text", [
    ("7" * 5000, 0, "7" * 5000),
    ("-" + "7" * 5000, OPT_YAML_1_1, "-" + "7" * 5000),
    ("+7_" + "7" * 5000, OPT_PYYAML_COMPAT, "+7" + "7" * 5000),
    ("9" * 4301, OPT_YAML_1_1, "9" * 4301),
], ids=["decimal", "negative-1.1", "separators-strict-1.1", "one-past-the-limit"])
def test_integers_past_the_digit_limit(load, text, option, as_text):
    previous = sys.get_int_max_str_digits()
    try:
        # Past the interpreter's limit the number stays text, never an error.
        sys.set_int_max_str_digits(4300)
        assert load(f"v: {text}", option) == as_text
        sys.set_int_max_str_digits(0)
        assert load(f"v: {text}", option) == int(as_text)
    finally:
        sys.set_int_max_str_digits(previous)


@pytest.mark.parametrize("text, check", [
    (".nan", math.isnan),
    (".inf", lambda x: x == math.inf),
    ("-.inf", lambda x: x == -math.inf),
    ("-0.0", lambda x: x == 0 and math.copysign(1, x) < 0),
    ("1e400", lambda x: x == math.inf),
])
def test_special_floats(text, check):
    result = quendrile.loads(text)
    assert type(result) is float and check(result)


def utc_offset(**delta):
    return datetime.timezone(datetime.timedelta(**delta))


@pytest.mark.parametrize("text, expected", [
    ("2024-02-29", datetime.date(2024, 2, 29)),
    ("0001-01-01", datetime.date(1, 1, 1)),
    ("9999-12-31", datetime.date(9999, 12, 31)),
    ("2024-01-02T03:04:05.123456", datetime.datetime(2024, 1, 2, 3, 4, 5, 123456)),
    ("2024-01-02 03:04:05 +05:30", datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=utc_offset(minutes=330))),
    ("2024-01-02T03:04:05-00:30", datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=utc_offset(minutes=-30))),
    ("2024-01-02T03:04:05-05:00", datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=utc_offset(hours=-5))),
    ("2024-01-02T03:04:05+00:00", datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=datetime.timezone.utc)),
    ("2024-01-02T03:04:05Z", datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=datetime.timezone.utc)),
    ("9999-12-31T23:59:59.999999-23:59",
     datetime.datetime(9999, 12, 31, 23, 59, 59, 999999, tzinfo=utc_offset(minutes=-1439))),
])
def test_timestamps(text, expected):
    result = quendrile.loads(text, option=OPT_TIMESTAMPS)
    assert result == expected and type(result) is type(expected)
    if isinstance(expected, datetime.datetime):
        # Equal instants are not enough: the offset itself must survive.
        assert result.utcoffset() == expected.utcoffset()


def test_quoted_and_tagged_dates_stay_strings():
    assert quendrile.loads("['2024-01-02', !!str 2024-01-02]", option=OPT_TIMESTAMPS) == ["2024-01-02"] * 2


def nested_aliases(levels, width):
    """Each anchor nests the previous one `width` lists deeper: a tree far deeper than any text."""
    lines = [f"a0: &a0 {'[' * width}x{']' * width}"]
    for level in range(1, levels):
        lines.append(f"a{level}: &a{level} {'[' * width}*a{level - 1}{']' * width}")
    return "\n".join(lines)


def test_trees_deeper_than_the_stack():
    result = quendrile.loads(nested_aliases(levels=60, width=900))
    node, depth = result["a59"], 0
    while isinstance(node, list):
        node, depth = node[0], depth + 1
    assert (node, depth) == ("x", 60 * 900)


@pytest.mark.parametrize("enabled", [True, False])
@pytest.mark.parametrize("text, with_hook", [
    ("a: [1, {b: 2}]", False),
    ("a: [1, {b: !v 2}]", True),
    ("!k a: 1", True),  # the hook makes the key unhashable: the load fails
])
def test_collector_state_is_left_as_found(enabled, text, with_hook):
    """Conversion may pause the cyclic collector; it must always be restored exactly."""
    seen_by_hook = []

    def hook(tag, value):
        seen_by_hook.append(gc.isenabled())
        return [value] if tag == "!k" else value

    (gc.enable if enabled else gc.disable)()
    try:
        for load in (quendrile.loads, quendrile.loads_all):
            try:
                load(text, tag_handler=hook if with_hook else None)
            except QuendrileDecodeError:
                pass
            assert gc.isenabled() is enabled
        assert seen_by_hook == [enabled] * (2 if with_hook else 0)
    finally:
        gc.enable()


def test_threads_load_side_by_side():
    """Decoding runs without the interpreter lock, so loads from many threads interleave."""
    from concurrent.futures import ThreadPoolExecutor

    text = "\n".join(f"key{i}: [{i}, text {i}, {{nested: {i}.5}}]" for i in range(2000))
    expected = quendrile.loads(text)
    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(lambda _: quendrile.loads_all(text + "\n---\n" + text), range(32)))
    assert all(result == [expected, expected] for result in results)
