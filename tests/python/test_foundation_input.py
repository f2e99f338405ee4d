"""Input text: str, bytes, bytearray and buffers become one UTF-8 text; byte
input has its encoding detected by YAML's rules and is decoded from UTF-8,
UTF-16 or UTF-32 with exact messages."""

import array
import ctypes
import mmap

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import quendrile
from quendrile.exceptions import QuendrileDecodeError

BOMS = {
    "utf-8": b"\xef\xbb\xbf",
    "utf-16-be": b"\xfe\xff",
    "utf-16-le": b"\xff\xfe",
    "utf-32-be": b"\x00\x00\xfe\xff",
    "utf-32-le": b"\xff\xfe\x00\x00",
}


def reference_line(payload):
    """A text whose schema reference is `payload`: schema_ref hands back the
    decoded text of that line without parsing it as YAML."""
    return f"# yaml-language-server: $schema=<{payload}>"


# Text of a reference: anything but line breaks and surrogates.
payloads = st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\n\r"))


@settings(max_examples=300)
@given(payload=payloads, encoding=st.sampled_from(sorted(BOMS)), with_mark=st.booleans())
def test_decoded_text_matches_python_codecs(payload, encoding, with_mark):
    data = (BOMS[encoding] if with_mark else b"") + reference_line(payload).encode(encoding)
    assert quendrile.schema_ref(data) == f"<{payload}>"


def utf8_message(data):
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        if error.reason == "unexpected end of data":
            return f"invalid UTF-8: incomplete utf-8 byte sequence from index {error.start}"
        return f"invalid UTF-8: invalid utf-8 sequence of {error.end - error.start} bytes from index {error.start}"
    return None


# Valid sequences (surrogates too, which UTF-8 forbids) cut and mixed with
# stray bytes.
utf8_pieces = st.lists(st.one_of(st.binary(min_size=1, max_size=2),
                                 st.text(max_size=2).map(lambda s: s.encode("utf-8", "surrogatepass")),
                                 st.text(max_size=1).map(lambda s: s.encode("utf-8", "surrogatepass")[:-1])),
                       max_size=8)


@settings(max_examples=500)
@given(utf8_pieces)
def test_utf8_errors_match_python_codec(pieces):
    data = b"##" + b"".join(pieces)  # two non-zero bytes first: always read as UTF-8
    expected = utf8_message(data)
    if expected is None:
        assert quendrile.yaml_version(data) is None
    else:
        with pytest.raises(QuendrileDecodeError) as caught:
            quendrile.yaml_version(data)
        assert str(caught.value) == expected


# Code units that favour surrogates, so that pairs and strays both occur.
units16 = st.lists(st.one_of(st.integers(0xD7F0, 0xE010), st.integers(0x20, 0xFFFF)), max_size=12)


@settings(max_examples=300)
@given(units=units16, big_endian=st.booleans())
def test_utf16_validity_matches_python_codec(units, big_endian):
    encoding = "utf-16-be" if big_endian else "utf-16-le"
    order = "big" if big_endian else "little"
    data = BOMS[encoding] + b"".join(u.to_bytes(2, order) for u in units)
    try:
        data[2:].decode(encoding)
    except UnicodeDecodeError:
        with pytest.raises(QuendrileDecodeError, match="^invalid UTF-16: unpaired surrogate$"):
            quendrile.yaml_version(data)
    else:
        quendrile.yaml_version(data)


units32 = st.lists(st.one_of(st.integers(0xD7F0, 0xE010), st.integers(0x10FFF0, 0x110010),
                             st.integers(0, 2**32 - 1)), max_size=8)


@settings(max_examples=300)
@given(units=units32, big_endian=st.booleans())
def test_utf32_validity_matches_python_codec(units, big_endian):
    encoding = "utf-32-be" if big_endian else "utf-32-le"
    order = "big" if big_endian else "little"
    data = BOMS[encoding] + b"".join(u.to_bytes(4, order) for u in units)
    try:
        data[4:].decode(encoding)
    except UnicodeDecodeError:
        with pytest.raises(QuendrileDecodeError, match="^invalid UTF-32: not a Unicode scalar value$"):
            quendrile.yaml_version(data)
    else:
        quendrile.yaml_version(data)


DETECTED = [
    # (bytes, the text they decode to)
    (b"", None),
    (b"a", "a"),
    (b"a\x00", "a"),  # UTF-16LE
    (b"\x00a", "a"),  # UTF-16BE
    (b"\x00\x00\x00a", "a"),  # UTF-32BE
    (b"a\x00\x00\x00", "a"),  # UTF-32LE
    (b"\x00a\x00b", "ab"),  # UTF-16BE, not UTF-32
    (b"\xff\xfe", None),  # a UTF-16LE mark alone: an empty stream
    (b"\xff\xfe\x00\x00", None),  # a UTF-32LE mark, not UTF-16LE mark + U+0000
    (b"\xff\xfea\x00", "a"),
    (b"\xfe\xff\x00a", "a"),
    (b"\x00\x00\xfe\xff\x00\x00\x00a", "a"),
    (b"\xef\xbb\xbfa", "a"),
    (b"\x00\x00\x00\xe9", "\xe9"),  # UTF-32BE whatever the fourth byte
    (b"\xe9\x00\x00\x00", "\xe9"),  # UTF-32LE whatever the first non-zero byte
]


@pytest.mark.parametrize("data, text", DETECTED)
def test_encoding_detection(data, text):
    assert quendrile.loads(data) == text


DECODE_ERRORS = [
    (b"\xff\xfeA", "invalid UTF-16: byte count is not a multiple of 2"),
    (b"\x00a\x00", "invalid UTF-16: byte count is not a multiple of 2"),  # three bytes, UTF-16BE
    (b"\xff\xfe\x00\xd8", "invalid UTF-16: unpaired surrogate"),  # high surrogate at the end
    (b"\xff\xfe\x00\xdc", "invalid UTF-16: unpaired surrogate"),  # low surrogate first
    (b"\x00\x00\x00a\x00\x11\x00\x00", "invalid UTF-32: not a Unicode scalar value"),  # U+110000
    (b"a\x00\x00\x00\x00\xd8\x00\x00", "invalid UTF-32: not a Unicode scalar value"),  # a surrogate
    (b"\x00\x00\xfe\xff\x00", "invalid UTF-32: byte count is not a multiple of 4"),
    (b"\xc3", "invalid UTF-8: incomplete utf-8 byte sequence from index 0"),
    (b"a\xffb", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 1"),
    (b"ab\xf0\x90\x80", "invalid UTF-8: incomplete utf-8 byte sequence from index 2"),
    (b"ab\xf0\x90\x80b", "invalid UTF-8: invalid utf-8 sequence of 3 bytes from index 2"),
    (b"ab\xed\xa0\x80", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 2"),  # a surrogate
]


@pytest.mark.parametrize("function", ["loads", "loads_all", "yaml_version", "schema_ref"])
@pytest.mark.parametrize("data, message", DECODE_ERRORS)
def test_undecodable_bytes(function, data, message):
    with pytest.raises(QuendrileDecodeError) as caught:
        getattr(quendrile, function)(data)
    assert caught.value.args == (message,)


SOURCE = reference_line("ok").encode()  # 36 bytes: 3 x 12
EXPECTED = "<ok>"


def strided(data):
    doubled = bytearray(len(data) * 2)
    doubled[::2] = data
    return memoryview(doubled)[::2]


BUFFERS = [
    bytearray(SOURCE),
    memoryview(SOURCE),
    strided(SOURCE),
    array.array("B", SOURCE),
    memoryview(SOURCE).cast("c"),
    np.frombuffer(SOURCE, dtype=np.uint8),
    np.frombuffer(SOURCE, dtype=np.uint8).reshape(3, 12),
    np.asfortranarray(np.frombuffer(SOURCE, dtype=np.uint8).reshape(3, 12)),
]


@pytest.mark.parametrize("data", BUFFERS, ids=lambda b: type(b).__name__)
def test_buffers_are_read_in_c_order(data):
    assert quendrile.schema_ref(data) == EXPECTED


REFUSED = [
    1,
    None,
    ["a"],
    array.array("b", SOURCE),
    array.array("h", [1, 2]),
    (ctypes.c_uint8 * 4)(),  # format "<B": only native, "=" and ">" prefixes are plain bytes
    (ctypes.c_char * 4)(),  # format "<c"
    np.frombuffer(SOURCE, dtype=np.int8),
    np.zeros(4, dtype=np.uint16),
]


@pytest.mark.parametrize("function", ["loads", "yaml_version", "schema_ref"])
@pytest.mark.parametrize("data", REFUSED, ids=repr)
def test_other_objects_are_refused_with_the_loads_message(function, data):
    with pytest.raises(TypeError) as caught:
        getattr(quendrile, function)(data)
    assert str(caught.value) == "loads() requires str, bytes, bytearray, or a buffer (e.g. memoryview)"


def test_str_with_lone_surrogate_raises_the_interpreters_error():
    with pytest.raises(UnicodeEncodeError):
        quendrile.yaml_version("a\udc80")


def test_input_too_large_for_32_bit_positions_is_refused_before_copying():
    # The smallest refused size: positions are 32-bit. The mapping is sparse,
    # so only the first page is ever touched.
    with mmap.mmap(-1, 2**32 - 1) as huge:
        huge[:4] = b"abcd"  # no zero byte among the first four: UTF-8
        view = memoryview(huge)
        try:
            with pytest.raises(ValueError, match="^input text is too large$"):
                quendrile.yaml_version(view)
        finally:
            view.release()
