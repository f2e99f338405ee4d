"""to_json: JSON text layout, keys, escapes and non-finite floats."""

import json
import math

import pytest

import quendrile as q
from quendrile.exceptions import QuendrileEncodeError


@pytest.mark.parametrize(
    "obj, option, expected",
    [
        ({"a": [1, 2]}, 0, '{"a":[1,2]}'),
        ({"a": [1, 2]}, q.OPT_INDENT_2, '{\n  "a": [\n    1,\n    2\n  ]\n}'),
        ({"a": [1, 2]}, q.OPT_INDENT_2 | q.OPT_INDENT_4, '{\n    "a": [\n        1,\n        2\n    ]\n}'),
        ([[], {}], q.OPT_INDENT_2, "[\n  [],\n  {}\n]"),
        ([], 0, "[]"),
        (5, 0, "5"),
        (None, 0, "null"),
        ([math.nan, math.inf, -math.inf, 1e16, 0.1, -0.0, 1.5e-7], 0, "[null,null,null,1.0e+16,0.1,-0.0,1.5e-07]"),
        ({None: 1, True: 2, 1.5: 3, math.nan: 4, 7: 5}, 0, '{"null":1,"true":2,"1.5":3,"null":4,"7":5}'),
        ({"B": 1, "a": 2, "ab": 3, 10: 4, 9: 5}, q.OPT_SORT_KEYS, '{"10":4,"9":5,"B":1,"a":2,"ab":3}'),
        (2**100, 0, str(2**100)),
        ("\u2028\u2029\u0085/\x7f\x1b\x00\"\\\b\f\n\r\t", 0,
         '"\\u2028\\u2029\u0085/\x7f\\u001b\\u0000\\"\\\\\\b\\f\\n\\r\\t"'),
        (q.QuendrileTag("!t", {q.QuendrileTag("!k", "x"): 1}), 0, '{"x":1}'),
    ],
)
def test_json_text(obj, option, expected):
    assert q.to_json(obj, option=option) == expected.encode()


def test_collection_keys_are_refused():
    for key in [(1,), frozenset({1})]:
        with pytest.raises(QuendrileEncodeError) as error:
            q.to_json([{"ok": {key: 1}}])
        assert str(error.value) == "a collection cannot be a JSON object key"


@pytest.mark.parametrize("length", [0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 255])
def test_escapes_at_every_position_match_json(length):
    orjson = pytest.importorskip("orjson")
    for special in ["\x00", "\x1f", '"', "\\", "\u2028", "é", "\u20ac", "\U0001f600"]:
        for position in {0, length // 2, length}:
            text = "a" * position + special + "b" * (length - position)
            assert json.loads(q.to_json(text)) == text
            assert q.to_json(text) == orjson.dumps(text).replace(b"\xe2\x80\xa8", b"\\u2028")
