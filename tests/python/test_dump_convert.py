"""dumps and to_json: Python objects to trees, fallbacks, hooks and errors."""

import dataclasses
import datetime as dt
import decimal
import enum
import json
import pathlib
import uuid

import pytest

import quendrile as q
from quendrile.exceptions import QuendrileEncodeError, QuendrileUnserializableError

TOO_DEEP = "object is too deeply nested to serialize (possible self-reference)"


def nested(levels, innermost):
    obj = innermost
    for _ in range(levels - 1):
        obj = [obj]
    return obj


@pytest.mark.parametrize("dump", [q.dumps, q.to_json])
def test_depth_limit(dump):
    dump(nested(1000, []))
    for obj in (nested(1000, [None]), nested(1001, [])):
        with pytest.raises(QuendrileEncodeError) as error:
            dump(obj)
        assert str(error.value) == TOO_DEEP and type(error.value) is QuendrileEncodeError
    loop = []
    loop.append(loop)
    with pytest.raises(QuendrileEncodeError, match="possible self-reference"):
        dump(loop)


def test_deep_nesting_on_a_small_thread_stack():
    import threading

    results = []
    threading.stack_size(256 * 1024)
    try:
        worker = threading.Thread(target=lambda: results.append(q.dumps(nested(997, {"k": [1]}))))
        worker.start()
        worker.join()
    finally:
        threading.stack_size(0)
    assert results == [q.dumps(nested(997, {"k": [1]}))]


class IntSub(int):
    def __str__(self):
        return "not used"


class StrSub(str):
    pass


class FloatSub(float):
    pass


class Colour(enum.Enum):
    RED = 3


class Alias(enum.Enum):
    OF_RED = Colour.RED  # a member whose value is again a member


class Level(enum.IntEnum):
    HIGH = 2


@dataclasses.dataclass
class Point:
    x: int
    y: list


class Path:
    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value


@pytest.mark.parametrize(
    "obj, expected",
    [
        (True, True),
        (2**63, 2**63),
        (-(2**63), -(2**63)),
        (-(2**200), -(2**200)),
        (IntSub(2**70), 2**70),
        (IntSub(5), 5),
        (StrSub("x"), "x"),
        (FloatSub(1.5), 1.5),
        ((1, 2), [1, 2]),
        ({3}, [3]),
        (frozenset(), []),
        (b"caf\xc3\xa9", "café"),
        ({1: "int", "1": "str"}, {1: "int", "1": "str"}),
        (Colour.RED, 3),
        (Alias.OF_RED, 3),
        (Level.HIGH, 2),
        (Point(1, [2]), {"x": 1, "y": [2]}),
        (uuid.UUID(int=1), "00000000-0000-0000-0000-000000000001"),
        (decimal.Decimal("1.10"), 1.1),
        (decimal.Decimal("0.1"), 0.1),
        (decimal.Decimal("5"), 5),
        (decimal.Decimal("1E+3"), 1000),
        (decimal.Decimal("-0"), 0),
        (decimal.Decimal("Infinity"), float("inf")),
        (decimal.Decimal("0.12345678901234567890123"), "0.12345678901234567890123"),
        (decimal.Decimal("0E+999999999"), 0),
        (pathlib.PurePosixPath("/a/b"), "/a/b"),
        (Path("x"), "x"),
    ],
)
def test_conversions(obj, expected):
    assert q.loads(q.dumps(obj)) == expected


def test_json_conversions():
    assert q.to_json([IntSub(2**70), (1,), Colour.RED, Point(1, [2]), decimal.Decimal("1.10")]) == (
        b'[1180591620717411303424,[1],3,{"x":1,"y":[2]},1.1]'
    )
    assert q.to_json({1: "int", "1": "str"}) == b'{"1":"int","1":"str"}'


def test_decimal_texts():
    assert q.dumps(decimal.Decimal("-0")) == b"-0\n"
    assert q.to_json(decimal.Decimal("NaN")) == b"null"
    assert q.dumps(decimal.Decimal("sNaN")) == b".nan\n"


@pytest.mark.parametrize("text", ["1E+999999999", "1E-5000", "1" * 4301, "0." + "0" * 4300 + "1"])
def test_decimal_past_4300_digits_is_refused(text):
    with pytest.raises(QuendrileEncodeError, match="more than 4300 digits"):
        q.dumps(decimal.Decimal(text))
    assert q.dumps(decimal.Decimal("1E+4299")) == b"1" + b"0" * 4299 + b"\n"


ENCODE_ERRORS = [
    ("\ud800", "cannot serialize a str containing unpaired surrogates; convert it to valid Unicode (or recover "
     "the original bytes and handle them explicitly) before dumping"),
    (b"\xff", "cannot serialize bytes that are not valid UTF-8; decode them yourself (e.g. base64) before dumping"),
    (q.QuendrileTag("!a", q.QuendrileTag("!b", 1)), "cannot attach a tag to a value that already carries a tag"),
    (q.QuendrileTag("a", 1), "invalid tag \"a\": a tag must start with '!'"),
    (q.QuendrileTag("", 1), "invalid tag \"\": a tag must start with '!'"),
    # only a tag that opens with a URI scheme is written verbatim
    (q.QuendrileTag("1tag:x", 1), "invalid tag \"1tag:x\": a tag must start with '!'"),
    (q.QuendrileTag("my_app:x", 1), "invalid tag \"my_app:x\": a tag must start with '!'"),
    (q.QuendrileTag(":x", 1), "invalid tag \":x\": a tag must start with '!'"),
    (q.QuendrileTag("/a:b", 1), "invalid tag \"/a:b\": a tag must start with '!'"),
    (q.QuendrileTag("tag:a>b", 1), "invalid tag \"tag:a>b\": a global tag is written "
     "verbatim ('!<...>') and cannot contain '>' (found '>')"),
    (q.QuendrileTag("tag:a\tb", 1),
     "invalid tag \"tag:a\\tb\": a tag cannot contain whitespace or control characters (found '\\t')"),
    (q.QuendrileTag("!a b", 1),
     "invalid tag \"!a b\": a tag cannot contain whitespace or control characters (found ' ')"),
    (q.QuendrileTag("!a\x7f", 1),
     "invalid tag \"!a\\u{7f}\": a tag cannot contain whitespace or control characters (found '\\u{7f}')"),
    (q.QuendrileTag("!a\ufffe", 1),
     "invalid tag \"!a\\u{fffe}\": a tag cannot contain whitespace or control characters (found '\\u{fffe}')"),
    (q.QuendrileTag("!<>", 1),
     "invalid tag \"!<>\": a verbatim tag must be '!<...>' with non-empty content and no interior '>'"),
    (q.QuendrileTag("!a!b", 1),
     "invalid tag \"!a!b\": a named tag handle (!name!suffix) needs a %TAG directive, which dumps does not emit; "
     "use a primary (!suffix), secondary (!!suffix), or verbatim (!<uri>) tag"),
    (q.QuendrileTag("!a,b", 1),
     "invalid tag \"!a,b\": a shorthand tag cannot contain a flow indicator (found ',')"),
]


@pytest.mark.parametrize("obj, message", ENCODE_ERRORS)
def test_encode_errors(obj, message):
    for dump in (q.dumps, q.to_json):
        with pytest.raises(QuendrileEncodeError) as error:
            dump([obj])
        assert str(error.value) == message and type(error.value) is QuendrileEncodeError


def gen():
    yield 1


@pytest.mark.parametrize(
    "obj, name",
    [(bytearray(b"x"), "bytearray"), (memoryview(b"x"), "memoryview"), (gen(), "generator"), (object(), "object"),
     (Point, "type"), (1j, "complex")],
)
def test_unserializable(obj, name):
    with pytest.raises(QuendrileUnserializableError) as error:
        q.dumps({"k": obj})
    assert str(error.value) == f"type {name} is not YAML serializable"


def test_tags_are_written_and_dropped_in_json():
    tagged = q.QuendrileTag("!point", {"x": 1})
    assert q.dumps(tagged) == b"!point\n  x: 1\n"
    assert q.to_json(tagged) == b'{"x":1}'
    assert q.dumps([q.QuendrileTag("!<tag:x,y>", 1)]) == b"- !<tag:x,y> 1\n"


# A tag a %TAG handle resolves to a URI prefix is a global tag: dumps writes
# it in its verbatim form, which reads back as the same tag. One resolved to
# a local "!" prefix is a local tag, written as it reads.
TAG_HANDLE_TEXT = "%TAG !e! tag:example.com,2000:\n---\na: !e!point 1\nb: !e!box [x, !e!in {k: v}]\n"
BLOCK_DUMP = (b"a: !<tag:example.com,2000:point> \"1\"\nb: !<tag:example.com,2000:box>\n  - x\n"
              b"  - !<tag:example.com,2000:in>\n    k: v\n")
RESOLVED_TAG_DUMPS = {
    "plain": ({}, BLOCK_DUMP),
    "represent": ({"represent": lambda obj: None}, BLOCK_DUMP),
    "flow": ({"option": q.OPT_FLOW_STYLE},
             b"{a: !<tag:example.com,2000:point> \"1\", b: !<tag:example.com,2000:box> "
             b"[x, !<tag:example.com,2000:in> {k: v}]}\n"),
}


@pytest.mark.parametrize("kwargs, expected", RESOLVED_TAG_DUMPS.values(), ids=RESOLVED_TAG_DUMPS.keys())
def test_a_tag_resolved_through_a_tag_handle_dumps_back(kwargs, expected):
    loaded = q.loads(TAG_HANDLE_TEXT, option=q.OPT_PASSTHROUGH_TAG)
    assert loaded["a"].tag == "tag:example.com,2000:point"
    text = q.dumps(loaded, **kwargs)
    assert text == expected
    seen = q.loads(text, tag_handler=lambda tag, value: (tag, value))
    assert seen == q.loads(TAG_HANDLE_TEXT, tag_handler=lambda tag, value: (tag, value))


@pytest.mark.parametrize("text, expected", [
    ("%TAG !e! urn:app:\n---\n!e!point x\n", b"!<urn:app:point> x\n"),
    ("%TAG ! tag:example.com,2000:app/\n---\n!foo x\n", b"!<tag:example.com,2000:app/foo> x\n"),
    ("%TAG !! tag:other.org,2001:\n---\n!!int x\n", b"!<tag:other.org,2001:int> x\n"),
    ("%TAG !e! http://example.com/t/\n---\n!e!p%21 x\n", b"!<http://example.com/t/p%21> x\n"),
    ("%TAG !e! !my-\n---\n!e!point x\n", b"!my-point x\n"),
    ("%TAG !e! !\n---\n!e!point x\n", b"!point x\n"),
])
def test_a_tag_read_through_any_tag_handle_dumps_back(text, expected):
    def seen(source):
        return q.loads(source, tag_handler=lambda tag, value: (tag, value))

    dumped = q.dumps(q.loads(text, option=q.OPT_PASSTHROUGH_TAG))
    assert (dumped, seen(dumped)) == (expected, seen(text))


def test_verbatim_tags_are_written_in_keys_and_flow_and_from_serializers_and_descriptors():
    assert q.dumps({q.QuendrileTag("tag:k.com:k", "x"): [q.QuendrileTag("tag:x,y]", 1)]},
                   option=q.OPT_FLOW_STYLE) == b"{!<tag:k.com:k> x: [!<tag:x,y]> 1]}\n"
    assert q.dumps({"a": Celsius(1)}, serializers={Celsius: lambda c: ("tag:t.com:c", c.degrees)}) == \
        b"a: !<tag:t.com:c> 1\n"
    assert q.dumps(1, represent=lambda o: q.QuendrileScalar(str(o), tag="tag:t.com:i")) == b"!<tag:t.com:i> '1'\n"


class Celsius:
    def __init__(self, degrees):
        self.degrees = degrees


def test_serializers():
    serializers = {Celsius: lambda c: ("!celsius", c.degrees)}
    assert q.dumps([Celsius(5)], serializers=serializers) == b"- !celsius 5\n"
    as_tag = {Celsius: lambda c: q.QuendrileTag("!c", [c.degrees])}
    assert q.dumps(Celsius(5), serializers=as_tag) == b"!c\n  - 5\n"

    class Warm(Celsius):
        pass

    with pytest.raises(QuendrileUnserializableError, match="type Warm is not"):
        q.dumps(Warm(1), serializers=serializers)  # exact type only
    assert q.dumps(3, serializers={int: lambda i: ("!never", 0)}) == b"3\n"
    # A serializer wins over the date fallback, with or without passthrough.
    on_date = {dt.date: lambda d: ("!d", d.year)}
    for option in (0, q.OPT_PASSTHROUGH_DATETIME):
        assert q.dumps(dt.date(2020, 1, 2), serializers=on_date, option=option) == b"!d 2020\n"


@pytest.mark.parametrize(
    "result, message",
    [
        ([1, 2], "a tags callback must return a QuendrileTag or a (tag, value) tuple"),
        (("!a", 1, 2), "a tags callback must return a QuendrileTag or a (tag, value) tuple"),
        (("!a", q.QuendrileTag("!b", 1)), "cannot attach a tag to a value that already carries a tag"),
        (("bad", 1), "invalid tag \"bad\": a tag must start with '!'"),
    ],
)
def test_serializer_result_errors(result, message):
    with pytest.raises(QuendrileEncodeError) as error:
        q.dumps(Celsius(1), serializers={Celsius: lambda c: result})
    assert str(error.value) == message


def test_serializer_tag_must_be_str():
    with pytest.raises(TypeError, match="int"):
        q.dumps(Celsius(1), serializers={Celsius: lambda c: (1, 1)})


def test_default_hook():
    assert q.dumps(Celsius(7), default=lambda c: {"deg": c.degrees}) == b"deg: 7\n"
    assert q.dumps(Celsius(7), default=lambda c: None) == b"null\n"
    calls = []

    def once(obj):
        calls.append(obj)
        return Celsius(0)

    with pytest.raises(QuendrileUnserializableError, match="type Celsius is not YAML serializable"):
        q.dumps(Celsius(7), default=once)
    assert len(calls) == 1

    def boom(obj):
        raise KeyError("from default")

    with pytest.raises(KeyError, match="from default"):
        q.to_json(Celsius(1), default=boom)


def test_fallbacks_come_before_default():
    assert q.dumps(Colour.RED, default=lambda o: "default") == b"3\n"
    assert q.dumps(Point(1, []), default=lambda o: "d", option=q.OPT_PASSTHROUGH_DATACLASS) == b"d\n"
    with pytest.raises(QuendrileUnserializableError, match="type datetime is not"):
        q.dumps(dt.datetime(2020, 1, 1), option=q.OPT_PASSTHROUGH_DATETIME)
    assert q.dumps(dt.date(2020, 1, 2), default=str, option=q.OPT_PASSTHROUGH_DATETIME) == b"2020-01-02\n"
    with pytest.raises(TypeError):
        q.dumps(dt.date)  # the class's isoformat needs an instance
    with pytest.raises(QuendrileUnserializableError, match="type type is not"):
        q.dumps(dt.date, option=q.OPT_PASSTHROUGH_DATETIME)


UTC = dt.timezone.utc
PLUS_5 = dt.timezone(dt.timedelta(hours=5, minutes=30))


@pytest.mark.parametrize(
    "obj, option, text",
    [
        (dt.date(2020, 1, 2), 0, "2020-01-02"),
        (dt.date(2020, 1, 2), q.OPT_NAIVE_UTC | q.OPT_UTC_Z | q.OPT_OMIT_MICROSECONDS, "2020-01-02"),
        (dt.datetime(2020, 1, 2, 3, 4, 5, 6), 0, "2020-01-02T03:04:05.000006"),
        (dt.datetime(2020, 1, 2, 3, 4, 5, 6), q.OPT_OMIT_MICROSECONDS, "2020-01-02T03:04:05"),
        (dt.datetime(2020, 1, 2, 3, 4, 5), q.OPT_NAIVE_UTC, "2020-01-02T03:04:05+00:00"),
        (dt.datetime(2020, 1, 2, 3, 4, 5), q.OPT_UTC_Z, "2020-01-02T03:04:05"),
        (dt.datetime(2020, 1, 2, 3, 4, 5), q.OPT_NAIVE_UTC | q.OPT_UTC_Z, "2020-01-02T03:04:05Z"),
        (dt.datetime(2020, 1, 2, 3, 4, 5, 6, UTC), q.OPT_UTC_Z | q.OPT_OMIT_MICROSECONDS, "2020-01-02T03:04:05Z"),
        (dt.datetime(2020, 1, 2, 3, 4, 5, tzinfo=PLUS_5), q.OPT_UTC_Z | q.OPT_NAIVE_UTC, "2020-01-02T03:04:05+05:30"),
        (dt.time(3, 4, 5, 6), q.OPT_OMIT_MICROSECONDS | q.OPT_NAIVE_UTC, "03:04:05"),
        (dt.time(3, 4, 5, tzinfo=UTC), q.OPT_UTC_Z, "03:04:05Z"),
        (dt.datetime(2020, 1, 2, 3, 4, 5, 6, dt.timezone(dt.timedelta(seconds=1))), q.OPT_NAIVE_UTC,
         "2020-01-02T03:04:05.000006+00:00:01+00:00"),
    ],
)
def test_datetime_options(obj, option, text):
    assert q.to_json(obj, option=option) == f'"{text}"'.encode()
    assert q.loads(q.dumps(obj, option=option)) == text


def test_numpy_option():
    numpy = pytest.importorskip("numpy")
    array = numpy.array([[1, 2], [3, 4]], dtype=numpy.int32)
    assert q.to_json(array, option=q.OPT_SERIALIZE_NUMPY) == b"[[1,2],[3,4]]"
    assert q.dumps(numpy.int64(5), option=q.OPT_SERIALIZE_NUMPY) == b"5\n"
    assert q.dumps(numpy.float64(1.5)) == b"1.5\n"  # a float subclass
    with pytest.raises(QuendrileUnserializableError, match="type ndarray is not"):
        q.dumps(array)


def test_numpy_absent_is_remembered(run_in_fresh_interpreter):
    code = (
        "import sys; sys.modules['numpy'] = None\n"
        "import quendrile as q\n"
        "class A: pass\n"
        "for _ in range(2):\n"
        "    try: q.dumps(A(), option=q.OPT_SERIALIZE_NUMPY)\n"
        "    except q.exceptions.QuendrileUnserializableError as e: print(e)\n"
        "print(q.dumps(A(), option=q.OPT_SERIALIZE_NUMPY, default=lambda a: 1))\n"
    )
    done = run_in_fresh_interpreter(code)
    assert done.stdout.splitlines() == ["type A is not YAML serializable"] * 2 + ["b'1\\n'"], done.stderr


def test_snapshots_ignore_changes_during_conversion():
    items = [1, None, 3]
    mapping = {"a": 1, "b": None}

    def grow_list(obj):
        items.append("late")
        return 0

    def grow_dict(obj):
        mapping["c"] = "late"
        return 0

    items[1] = Celsius(0)
    mapping["b"] = Celsius(0)
    assert q.loads(q.dumps(items, default=grow_list)) == [1, 0, 3]
    assert q.loads(q.dumps(mapping, default=grow_dict)) == {"a": 1, "b": 0}


@pytest.mark.parametrize("dump", [q.dumps, q.to_json])
def test_long_texts_outlive_what_made_them(dump):
    # Texts made by hooks and iterators, or dropped from a container while
    # it is converted, are still written whole.
    long = "a text longer than a short string " * 3
    data = {"keep": long + "1", "later": Celsius(0)}

    def drop_the_rest(obj):
        data.clear()
        return long + "default"

    class Yielding(list):
        def __iter__(self):
            return (long + str(i) for i in range(3))

    expected = {"keep": long + "1", "later": long + "default", "made": [long + "0", long + "1", long + "2"]}
    data["made"] = Yielding()
    text = dump(data, default=drop_the_rest)
    assert (q.loads(text) if dump is q.dumps else json.loads(text)) == expected


def test_dict_subclass_storage_is_read_directly():
    class Hiding(dict):
        def items(self):
            return []

        def __iter__(self):
            return iter(())

    assert q.dumps(Hiding(a=1)) == b"a: 1\n"


def test_the_first_failing_member_in_order_wins():
    def refuse(obj):
        raise KeyError("from default")

    for container in (lambda *m: list(m), lambda *m: dict(zip(m, range(len(m)))),
                      lambda *m: {"k": m[0], "l": m[1]}):
        with pytest.raises(KeyError):
            q.dumps(container(Celsius(1), "\ud800"), default=refuse)
        with pytest.raises(QuendrileEncodeError, match="unpaired surrogates"):
            q.dumps(container("\ud800", Celsius(1)), default=refuse)


def test_iterator_errors_pass_through():
    class Broken(list):
        def __iter__(self):
            raise RuntimeError("no iteration")

    with pytest.raises(RuntimeError, match="no iteration"):
        q.dumps(Broken([1]))


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"option": -1}, OverflowError, None),
        ({"option": "x"}, TypeError, None),
        ({"width": -1}, OverflowError, "width"),
        ({"width": 2**32}, OverflowError, "width"),
        ({"serializers": []}, TypeError, "serializers"),
        ({"option": q.OPT_NULL_AS_KEYWORD | q.OPT_NULL_AS_TILDE}, ValueError,
         "OPT_NULL_AS_KEYWORD and OPT_NULL_AS_TILDE are mutually exclusive"),
        ({"represent": lambda o: o}, TypeError, "a represent callback must return"),
    ],
)
def test_dumps_argument_errors(kwargs, error, message):
    with pytest.raises(error) as raised:
        q.dumps(1, **kwargs)
    if message:
        assert message in str(raised.value) + " ".join(getattr(raised.value, "__notes__", []))


def test_to_json_ignores_yaml_only_options():
    assert q.to_json(None, option=q.OPT_NULL_AS_KEYWORD | q.OPT_NULL_AS_TILDE) == b"null"
    assert q.dumps(1, width=0) == q.dumps(1) == b"1\n"
    assert q.dumps(1, width=2**32 - 1) == b"1\n"
