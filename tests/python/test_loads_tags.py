"""Custom tags on the plain road: tags, tag_handler, passthrough, and the QuendrileTag class."""

import gc
import weakref

import pytest

import quendrile
from quendrile import OPT_PASSTHROUGH_TAG, QuendrileTag

LOADERS = [quendrile.loads, lambda text, **kw: quendrile.loads_all(text, **kw)[0]]


def recording(log, name):
    def hook(*args):
        log.append((name,) + args)
        return f"<{args[0] if name == 'handler' else name}>"
    return hook


# (tags keys, with tag_handler, with passthrough) -> what "!point 1" becomes.
# A custom-tagged scalar is read as a string: its tag, not the text, gives its type.
PRECEDENCE = {
    "tags entry first": ({"!point"}, True, True, "<!point>"),
    "handler when tags lack the tag": ({"!other"}, True, True, "<!point>"),
    "passthrough without hooks": (set(), False, True, QuendrileTag("!point", "1")),
    "tag dropped without anything": (set(), False, False, "1"),
    "empty tags dict falls through": (set(), True, False, "<!point>"),
}


@pytest.mark.parametrize("load", LOADERS, ids=["loads", "loads_all"])
@pytest.mark.parametrize("tag_names, handler, passthrough, expected", PRECEDENCE.values(),
                         ids=PRECEDENCE.keys())
def test_precedence(load, tag_names, handler, passthrough, expected):
    log = []
    result = load(
        "!point 1",
        tags={name: recording(log, name) for name in tag_names},
        tag_handler=recording(log, "handler") if handler else None,
        option=OPT_PASSTHROUGH_TAG if passthrough else 0,
    )
    if isinstance(expected, QuendrileTag):
        assert (type(result), result.tag, result.value) == (QuendrileTag, expected.tag, expected.value)
    else:
        assert result == expected
        assert len(log) == (expected != "1")


def test_hooks_run_bottom_up_keys_before_values():
    calls = []

    def handler(tag, value):
        calls.append((tag, value))
        return value

    quendrile.loads("!outer {!k1 a: !v [!i 1, !i 2], !k2 b: !s x}", tag_handler=handler)
    assert calls == [("!k1", "a"), ("!i", "1"), ("!i", "2"), ("!v", ["1", "2"]), ("!k2", "b"),
                     ("!s", "x"), ("!outer", {"a": ["1", "2"], "b": "x"})]


@pytest.mark.parametrize("text, hook_tag", [
    ("!<urn:app:point> 1", "urn:app:point"),
    ("!<!local> 1", "!local"),
    ("%TAG !e! tag:example.com,2000:\n--- !e!point 1", "tag:example.com,2000:point"),
    ("!!python/tuple 1", None),  # a core tag: never a custom one
])
def test_tag_forms(text, hook_tag):
    seen = []
    quendrile.loads(text, tag_handler=lambda tag, value: seen.append(tag))
    assert seen == ([hook_tag] if hook_tag else [])
    if hook_tag:
        assert quendrile.loads(text, tags={hook_tag: lambda value: "hit"}) == "hit"


def test_passthrough_keeps_the_tag_as_written():
    result = quendrile.loads("[!<urn:app:point> {x: 1}, !p [1]]", option=OPT_PASSTHROUGH_TAG)
    assert [(item.tag, item.value) for item in result] == [("!<urn:app:point>", {"x": 1}), ("!p", [1])]


def test_tags_may_be_a_dict_subclass_and_values_any_callable():
    class Tags(dict):
        pass

    assert quendrile.loads("!n 2", tags=Tags({"!n": int})) == 2


@pytest.mark.parametrize("load", LOADERS, ids=["loads", "loads_all"])
@pytest.mark.parametrize("where", ["tags", "tag_handler"])
def test_hook_exceptions_reach_the_caller_unchanged(load, where):
    error = KeyError("from the hook")

    def hook(*args):
        raise error

    hooks = {"tags": {"!bad": hook}} if where == "tags" else {"tag_handler": hook}
    with pytest.raises(KeyError) as caught:
        load("a:\n  b: [1, !bad 2, 3]", **hooks)
    assert caught.value is error


class Kept:
    """What a hook made; every instance still alive is in `alive`."""
    alive = weakref.WeakSet()

    def __init__(self, value):
        Kept.alive.add(self)


def refuse(value):
    raise RuntimeError("refused")


@pytest.mark.parametrize("text", [
    "[!keep 1, [!keep 2], !bad 3]",
    "{a: !keep 1, b: [!keep 2], c: !bad 3}",
    "{!keep k: 1, !bad k2: 2}",
    "? [!keep 1, {!keep 2: 3}, !bad 4]\n: x",
    "--- !keep 1\n--- [!keep 2, !bad 3]",
])
def test_a_failed_conversion_releases_what_it_built(text):
    with pytest.raises(RuntimeError, match="refused"):
        quendrile.loads_all(text, tags={"!keep": Kept, "!bad": refuse})
    assert len(Kept.alive) == 0


def test_a_non_callable_hook_fails_when_called():
    with pytest.raises(TypeError):
        quendrile.loads("!x 1", tags={"!x": 5})


def test_hooks_never_see_a_half_built_list():
    """A hook may walk every object the collector knows; every list must be whole."""
    def inspect_everything(tag, value):
        for obj in gc.get_objects():
            if type(obj) in (list, tuple):
                list(obj)  # touches every item; a missing one would crash the interpreter
        gc.collect()
        return value

    result = quendrile.loads("[[1, !t 2, 3], ? [!t 4, 5] : 6]", tag_handler=inspect_everything)
    assert result == [[1, "2", 3], {("4", 5): 6}]


class TestQuendrileTag:
    def test_fields_and_repr(self):
        inner = {"x": 1}
        tag = QuendrileTag("!point", inner)
        assert tag.tag == "!point" and tag.value is inner
        assert repr(tag) == "QuendrileTag('!point', ...)"
        assert repr(QuendrileTag("", None)) == "QuendrileTag('', ...)"
        assert repr(QuendrileTag("!it's", 1)) == "QuendrileTag('!it's', ...)"
        assert QuendrileTag(value=2, tag="!k").value == 2

    def test_class_surface(self):
        assert QuendrileTag.__name__ == "QuendrileTag" and repr(QuendrileTag) == "<class 'QuendrileTag'>"
        assert QuendrileTag.__text_signature__ == "(tag, value)"
        assert "OPT_PASSTHROUGH_TAG" in QuendrileTag.__doc__

    @pytest.mark.parametrize("statement", ["tag.tag = '!y'", "tag.value = 2", "tag.other = 3"])
    def test_immutable(self, statement):
        tag = QuendrileTag("!x", 1)
        with pytest.raises(AttributeError):
            exec(statement)

    @pytest.mark.parametrize("args, kwargs, message", [
        ((1, 2), {}, "'int' object is not an instance of 'str'"),
        ((None, 2), {}, "'None' is not an instance of 'str'"),
        (("\ud800", 2), {}, "surrogate"),
    ])
    def test_tag_must_be_text(self, args, kwargs, message):
        with pytest.raises((TypeError, UnicodeEncodeError), match=message) as caught:
            QuendrileTag(*args, **kwargs)
        assert caught.value.__notes__ == ["while processing 'tag'"]

    @pytest.mark.parametrize("args, kwargs, message", [
        (("!x",), {}, "QuendrileTag.__new__() missing 1 required positional argument: 'value'"),
        ((), {}, "QuendrileTag.__new__() missing 2 required positional arguments: 'tag' and 'value'"),
        (("!x", 1, 2), {}, "QuendrileTag.__new__() takes 2 positional arguments but 3 were given"),
        (("!x", 1), {"tag": "!y"}, "QuendrileTag.__new__() got multiple values for argument 'tag'"),
        (("!x", 1), {"colour": 1}, "QuendrileTag.__new__() got an unexpected keyword argument 'colour'"),
    ])
    def test_argument_binding(self, args, kwargs, message):
        with pytest.raises(TypeError) as caught:
            QuendrileTag(*args, **kwargs)
        assert str(caught.value) == message

    def test_a_long_chain_of_tags_is_freed_without_deep_recursion(self):
        chain = None
        for _ in range(1_000_000):
            chain = QuendrileTag("!link", chain)
        del chain  # freed link by link; recursing would overflow the C stack

    def test_cycles_through_the_value_are_collected(self):
        class Box:
            pass

        box = Box()
        box.tag = QuendrileTag("!loop", box)
        alive = weakref.ref(box)
        del box
        gc.collect()
        assert alive() is None
