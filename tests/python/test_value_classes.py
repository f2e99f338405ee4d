"""The descriptor classes a represent callback returns: QuendrileScalar,
QuendrileMapping and QuendrileSequence, with their comment checks."""

import gc
import sys
import weakref

import pytest
from hypothesis import given
from hypothesis import strategies as st

import quendrile
from quendrile import QuendrileMapping, QuendrileScalar, QuendrileSequence
from quendrile.exceptions import QuendrileParseError

INLINE_BREAK = (
    "an inline comment cannot contain a line break; use comment_before or comment_after for a multi-line comment"
)
UNICODE_BREAK = "a comment cannot contain NEL, LS, or PS line breaks; use \\n to separate comment lines"
STYLE_CHOICES = "expected one of 'auto', 'plain', 'single', 'double', 'literal', 'folded'"

# One factory per class, so every comment rule is checked on all three.
DESCRIPTORS = {
    "scalar": lambda **kw: QuendrileScalar("v", **kw),
    "mapping": lambda **kw: QuendrileMapping([], **kw),
    "sequence": lambda **kw: QuendrileSequence([], **kw),
}


def note_of(error):
    notes = getattr(error, "__notes__", [])
    return notes[0] if notes else None


@pytest.mark.parametrize("make", DESCRIPTORS.values(), ids=DESCRIPTORS.keys())
@pytest.mark.parametrize(
    "argument, text, message",
    [
        ("comment", "a\nb", INLINE_BREAK),
        ("comment", "a\rb", INLINE_BREAK),
        ("comment", "a\r\nb", INLINE_BREAK),
        ("comment", "a\x85b", INLINE_BREAK),
        ("comment", "a\u2028b", INLINE_BREAK),
        ("comment", "a\u2029b", INLINE_BREAK),
        ("comment_before", "a\x85b", UNICODE_BREAK),
        ("comment_before", "a\nb\u2028", UNICODE_BREAK),
        ("comment_after", "\u2029", UNICODE_BREAK),
        # Characters the scanner refuses anywhere: a comment holding one would
        # write YAML that cannot be loaded back.
        ("comment", "bell \x07", "a comment cannot contain control character U+0007"),
        ("comment", "nul \x00", "a comment cannot contain control character U+0000"),
        ("comment_before", "ok\ndel \x7f", "a comment cannot contain control character U+007F"),
        ("comment_before", "c1 \x9f", "a comment cannot contain control character U+009F"),
        ("comment_after", "x\n\ufffe", "a comment cannot contain control character U+FFFE"),
        ("comment_after", "\uffff", "a comment cannot contain control character U+FFFF"),
    ],
)
def test_refused_comments(make, argument, text, message):
    with pytest.raises(ValueError) as caught:
        make(**{argument: text})
    assert str(caught.value) == message
    assert note_of(caught.value) is None


# Every character of these ranges that is no line break: the ranges around
# the refused sets and a few far from them.
PROBED = [chr(c) for c in [*range(0x300), *range(0xD7F0, 0xD800), *range(0xE000, 0xE010), 0xFEFF,
                           *range(0xFFF0, 0x10001), 0x10FFFF] if chr(c) not in "\n\r\x85\u2028\u2029"]


@pytest.mark.parametrize("argument", ["comment", "comment_before"])
def test_comment_is_refused_exactly_when_yaml_holding_it_cannot_be_loaded(argument):
    # What a comment accepts must load back once written after "#".
    mismatches = []
    for char in PROBED:
        try:
            quendrile.loads(f"#x{char}y\na: 1")
            loadable = True
        except QuendrileParseError:
            loadable = False
        try:
            QuendrileScalar("v", **{argument: f"x{char}y"})
            accepted = True
        except ValueError:
            accepted = False
        if accepted != loadable:
            mismatches.append(f"U+{ord(char):04X}")
    assert mismatches == []


@pytest.mark.parametrize("make", DESCRIPTORS.values(), ids=DESCRIPTORS.keys())
def test_comments_are_kept_or_normalised(make):
    kept = "  # hash, tab\t, NBSP\u00a0, BOM\ufeff, \U0001f600  "
    node = make(comment=kept, comment_before="one\r\ntwo\rthree\n", comment_after="")
    assert node.comment == kept
    assert node.comment_before == "one\ntwo\nthree\n"
    assert node.comment_after == ""
    bare = make()
    assert (bare.comment, bare.comment_before, bare.comment_after) == (None, None, None)
    assert make(comment=None, comment_before=None, comment_after=None).comment_before is None


def expected_block(text):
    """What comment_before should make of `text`: a plain-Python model."""
    if any(c in text for c in "\x85\u2028\u2029"):
        return ValueError(UNICODE_BREAK)
    for c in text:
        if (ord(c) < 0x20 and c not in "\t\n\r") or 0x7F <= ord(c) <= 0x9F or c in "\ufffe\uffff":
            return ValueError(f"a comment cannot contain control character U+{ord(c):04X}")
    return text.replace("\r\n", "\n").replace("\r", "\n")


@given(st.text(alphabet="ab #\t\r\n\x00\x1f\x7f\x85\x9f\xa0\u2028\u2029\ufeff\ufffe\uffff\U0001f600"))
def test_comment_block_matches_model(text):
    expected = expected_block(text)
    if isinstance(expected, ValueError):
        with pytest.raises(ValueError) as caught:
            QuendrileScalar("v", comment_before=text)
        assert str(caught.value) == str(expected)
    else:
        assert QuendrileScalar("v", comment_before=text).comment_before == expected


@pytest.mark.parametrize(
    "call, error, message, note",
    [
        (lambda: QuendrileScalar(1), TypeError, "'int' object is not an instance of 'str'", "value"),
        (lambda: QuendrileScalar(None), TypeError, "'None' is not an instance of 'str'", "value"),
        (lambda: QuendrileScalar("\ud800"), UnicodeEncodeError, None, "value"),
        (lambda: QuendrileScalar("v", tag=b"!t"), TypeError, "'bytes' object is not an instance of 'str'", "tag"),
        (lambda: QuendrileScalar("v", style=1), TypeError, "'int' object is not an instance of 'str'", "style"),
        (lambda: QuendrileScalar("v", comment_after=3), TypeError, "'int' object is not an instance of 'str'",
         "comment_after"),
        (lambda: QuendrileScalar("v", "plain"), TypeError,
         "QuendrileScalar.__new__() takes 1 positional arguments but 2 were given", None),
        (lambda: QuendrileScalar(), TypeError,
         "QuendrileScalar.__new__() missing 1 required positional argument: 'value'", None),
        (lambda: QuendrileScalar("v", colour="red"), TypeError,
         "QuendrileScalar.__new__() got an unexpected keyword argument 'colour'", None),
        (lambda: QuendrileScalar("v", value="w"), TypeError,
         "QuendrileScalar.__new__() got multiple values for argument 'value'", None),
        (lambda: QuendrileScalar("v", style="Plain"), ValueError, f'invalid scalar style "Plain": {STYLE_CHOICES}', None),
        (lambda: QuendrileScalar("v", style=" plain"), ValueError, f'invalid scalar style " plain": {STYLE_CHOICES}', None),
        (lambda: QuendrileScalar("v", style='a"\n'), ValueError, f'invalid scalar style "a\\"\\n": {STYLE_CHOICES}', None),
        # Every argument is converted before any is judged...
        (lambda: QuendrileScalar("v", style="bad", comment=1), TypeError, "'int' object is not an instance of 'str'",
         "comment"),
        # ...then the style, then the comments in parameter order.
        (lambda: QuendrileScalar("v", style="bad", comment="a\nb"), ValueError,
         f'invalid scalar style "bad": {STYLE_CHOICES}', None),
        (lambda: QuendrileScalar("v", comment="a\nb", comment_before="\u2028"), ValueError, INLINE_BREAK, None),
        (lambda: QuendrileMapping([], flow=0), TypeError, "'int' object is not an instance of 'bool'", "flow"),
        (lambda: QuendrileSequence([], flow="yes"), TypeError, "'str' object is not an instance of 'bool'", "flow"),
        (lambda: QuendrileSequence([], tag=1), TypeError, "'int' object is not an instance of 'str'", "tag"),
        (lambda: QuendrileSequence(), TypeError,
         "QuendrileSequence.__new__() missing 1 required positional argument: 'items'", None),
        (lambda: QuendrileMapping([], [], flow=True), TypeError,
         "QuendrileMapping.__new__() takes 1 positional arguments but 2 were given", None),
        # A collection that cannot be listed fails with list()'s own error,
        # after the keywords' type errors and before any comment's contents.
        (lambda: QuendrileMapping(1), TypeError, "'int' object is not iterable", None),
        (lambda: QuendrileMapping(1, comment=1), TypeError, "'int' object is not an instance of 'str'", "comment"),
        (lambda: QuendrileSequence(1, comment="a\nb"), TypeError, "'int' object is not iterable", None),
        (lambda: QuendrileSequence([], comment="a\nb"), ValueError, INLINE_BREAK, None),
    ],
)
def test_constructor_failures(call, error, message, note):
    with pytest.raises(error) as caught:
        call()
    assert type(caught.value) is error
    if message is not None:
        assert str(caught.value) == message
    assert note_of(caught.value) == (None if note is None else f"while processing '{note}'")


@pytest.mark.parametrize(
    "kwargs, name",
    [
        ({}, "auto"),
        ({"style": None}, "auto"),
        ({"style": "auto"}, "auto"),
        ({"style": "plain"}, "plain"),
        ({"style": "single"}, "single"),
        ({"style": "double"}, "double"),
        ({"style": "literal"}, "literal"),
        ({"style": "folded"}, "folded"),
    ],
)
def test_scalar_style_names(kwargs, name):
    assert QuendrileScalar("v", **kwargs).style == name


def test_scalar_fields_and_immutability():
    scalar = QuendrileScalar(value="text\x00with nul", tag="")
    assert scalar.value == "text\x00with nul"
    assert scalar.tag == ""
    assert QuendrileScalar("v").tag is None
    for name in ("value", "tag", "style", "comment", "comment_before", "comment_after"):
        with pytest.raises(AttributeError):
            setattr(scalar, name, "x")
    with pytest.raises(AttributeError):
        scalar.other = 1


@pytest.mark.parametrize(
    "value, expected",
    [
        ('a"b', '"a\\"b"'),
        ("back\\slash", '"back\\\\slash"'),
        ("\t\r\n\x00", '"\\t\\r\\n\\0"'),
        ("it's", '"it\'s"'),
        ("a b", '"a b"'),
        ("bell\x07 del\x7f nel\x85", '"bell\\u{7} del\\u{7f} nel\\u{85}"'),
        ("zwsp\u200b bom\ufeff", '"zwsp\\u{200b} bom\\u{feff}"'),
        ("e\u0301", '"e\\u{301}"'),
        ("nbsp\u00a0 ls\u2028 ps\u2029", '"nbsp\\u{a0} ls\\u{2028} ps\\u{2029}"'),
        ("\u0378", '"\\u{378}"'),
        ("é ж 漢", '"é ж 漢"'),
        ("\U0001f600", '"\U0001f600"'),
        ("\U000e0001 \U0010fffd", '"\\u{e0001} \\u{10fffd}"'),
    ],
)
def test_scalar_repr_escapes(value, expected):
    assert repr(QuendrileScalar(value)) == f'QuendrileScalar({expected}, style="auto")'


def test_scalar_repr_shows_tag_and_style_but_no_comments():
    scalar = QuendrileScalar("v", tag='!t"', style="literal", comment="c", comment_before="b")
    assert repr(scalar) == 'QuendrileScalar("v", tag="!t\\"", style="literal")'


@pytest.mark.parametrize("cls, attribute", [(QuendrileMapping, "pairs"), (QuendrileSequence, "items")])
def test_collection_is_kept_or_listed(cls, attribute):
    class MyList(list):
        pass

    for kept in ([("a", 1)], (("a", 1),), MyList([("a", 1)])):
        assert getattr(cls(kept), attribute) is kept
    assert getattr(cls(x for x in (1, 2)), attribute) == [1, 2]
    assert getattr(cls({"k": 1, "j": 2}), attribute) == ["k", "j"]
    assert getattr(cls("ab"), attribute) == ["a", "b"]
    assert getattr(cls(**{attribute: []}), attribute) == []


@pytest.mark.parametrize("cls", [QuendrileMapping, QuendrileSequence])
def test_collection_flow_and_tag(cls):
    assert cls([]).flow is None
    assert cls([], flow=None).flow is None
    assert cls([], flow=True).flow is True
    assert cls([], flow=False).flow is False
    assert cls([], tag="!set").tag == "!set"
    assert cls([]).tag is None


def test_numpy_bool_is_a_flow_value():
    np = pytest.importorskip("numpy")
    assert QuendrileSequence([], flow=np.bool_(True)).flow is True
    assert QuendrileMapping([], flow=np.bool_(False)).flow is False
    with pytest.raises(TypeError) as caught:
        QuendrileSequence([], flow=np.int64(1))
    assert note_of(caught.value) == "while processing 'flow'"


def test_failed_constructors_release_what_they_took():
    items = []
    before = sys.getrefcount(items)
    for _ in range(1000):
        with pytest.raises(ValueError):
            QuendrileSequence(items, comment="a\nb")
        with pytest.raises(TypeError):
            QuendrileMapping(items, tag=1)
    assert sys.getrefcount(items) == before


def test_cycle_through_the_collection_is_collected():
    class Marker:
        pass

    marker = Marker()
    alive = weakref.ref(marker)
    items = [marker]
    items.append(QuendrileSequence(items))
    items.append(QuendrileMapping(items))
    del items, marker
    gc.collect()
    assert alive() is None


@pytest.mark.parametrize("cls", [QuendrileScalar, QuendrileMapping, QuendrileSequence])
def test_descriptors_belong_to_the_package(cls):
    import quendrile

    assert cls.__module__ == "quendrile"
    assert getattr(quendrile, cls.__name__) is cls
    assert cls.__text_signature__.startswith("(")
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
