"""QuendrileAnnotatedDict and QuendrileAnnotatedList: dict and list
subclasses carrying their node's source record."""

import copy
import pickle
import subprocess
import sys
import textwrap

import pytest

from quendrile import QuendrileAnnotatedDict, QuendrileAnnotatedList

FIELDS = (
    "__line__",
    "__column__",
    "__file__",
    "__end_line__",
    "__end_column__",
    "__source_tag__",
    "__source_target__",
    "__offset__",
    "__end_offset__",
)
# In the state tuple's order; the largest 32-bit number and non-ASCII text
# check that nothing is narrowed or mangled on the way.
STATE = (3, 5, "dir/fïle.yaml", 7, 2, "!include", "other.yaml", 4294967295, 120)
EMPTY_STATE = (0, 0, None, 0, 0, None, None, 0, 0)


class DictSub(QuendrileAnnotatedDict):
    pass


class ListSub(QuendrileAnnotatedList):
    pass


ALL_CLASSES = [QuendrileAnnotatedDict, QuendrileAnnotatedList, DictSub, ListSub]


def record(obj):
    return tuple(getattr(obj, name) for name in FIELDS)


def filled(cls):
    obj = cls({"a": [1], "b": {"c": 2}}) if issubclass(cls, dict) else cls([[1], {"c": 2}])
    obj.__setstate__(STATE)
    return obj


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_new_instance_is_plain_container_with_empty_record(cls):
    obj = cls()
    assert isinstance(obj, dict if issubclass(cls, dict) else list)
    assert len(obj) == 0
    assert record(obj) == EMPTY_STATE
    assert (obj.is_secret, obj.is_env_var, obj.is_include) == (False, False, False)


def test_construction_takes_the_base_arguments():
    assert QuendrileAnnotatedDict(a=1) == {"a": 1}
    assert QuendrileAnnotatedDict({"k": 1}, j=2) == {"k": 1, "j": 2}
    assert QuendrileAnnotatedDict([("k", 1)]) == {"k": 1}
    assert QuendrileAnnotatedList(range(3)) == [0, 1, 2]
    assert QuendrileAnnotatedList([1, 2]) == [1, 2]
    with pytest.raises(TypeError):
        QuendrileAnnotatedList(1)


@pytest.mark.parametrize(
    "source_tag, secret, env_var, include",
    [
        ("!secret", True, False, False),
        ("!env_var", False, True, False),
        ("!include", False, False, True),
        ("!include_dir_list", False, False, True),
        ("!include_dir_named", False, False, True),
        ("!include_dir_merge_list", False, False, True),
        ("!include_dir_merge_named", False, False, True),
        ("!Include", False, False, False),
        ("!include ", False, False, False),
        ("!secrets", False, False, False),
        ("", False, False, False),
        (None, False, False, False),
    ],
)
@pytest.mark.parametrize("cls", [QuendrileAnnotatedDict, QuendrileAnnotatedList])
def test_flags_follow_the_source_tag(cls, source_tag, secret, env_var, include):
    obj = cls()
    obj.__setstate__((1, 1, None, 1, 1, source_tag, None, 0, 0))
    assert (obj.is_secret, obj.is_env_var, obj.is_include) == (secret, env_var, include)


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_record_is_read_only(cls):
    obj = cls()
    for name in FIELDS + ("is_secret", "is_env_var", "is_include"):
        with pytest.raises(AttributeError):
            setattr(obj, name, 1)


COPIERS = {f"pickle{protocol}": (lambda o, p=protocol: pickle.loads(pickle.dumps(o, p))) for protocol in range(6)}
COPIERS["copy"] = copy.copy
COPIERS["deepcopy"] = copy.deepcopy


@pytest.mark.parametrize("copier", COPIERS.values(), ids=COPIERS.keys())
@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_copies_keep_class_contents_and_record(cls, copier):
    original = filled(cls)
    duplicate = copier(original)
    assert type(duplicate) is cls
    assert duplicate == original
    assert record(duplicate) == STATE
    assert duplicate.is_include
    # copy shares the values; deepcopy and pickle make new ones.
    first = original["a"] if isinstance(original, dict) else original[0]
    copied_first = duplicate["a"] if isinstance(duplicate, dict) else duplicate[0]
    assert (copied_first is first) == (copier is copy.copy)


def test_reduce_shapes():
    d = filled(QuendrileAnnotatedDict)
    cls, args, state, list_items, dict_items = d.__reduce__()
    assert (cls, args, state, list_items) == (QuendrileAnnotatedDict, (), STATE, None)
    assert list(dict_items) == list(d.items())
    lst = filled(ListSub)
    cls, args, state, list_items, dict_items = lst.__reduce__()
    assert (cls, args, state, dict_items) == (ListSub, (), STATE, None)
    assert list(list_items) == list(lst)


@pytest.mark.parametrize("cls", [QuendrileAnnotatedDict, QuendrileAnnotatedList])
def test_repeated_copies_keep_reference_counts(cls):
    # A reference taken or dropped per __reduce__ shows after a few thousand
    # rounds: None's count drifts (and once reached zero, aborted the
    # interpreter) or the object's items iterator keeps it alive.
    obj = cls(a=1) if cls is QuendrileAnnotatedDict else cls([1, 2])
    copiers = [copy.copy, copy.deepcopy, pickle.dumps, lambda o: pickle.loads(pickle.dumps(o))]
    for copier in copiers:  # warm up caches that hold a reference once
        copier(obj)
    none_before, obj_before = sys.getrefcount(None), sys.getrefcount(obj)
    for _ in range(3000):
        for copier in copiers:
            copier(obj)
    assert sys.getrefcount(obj) == obj_before
    assert abs(sys.getrefcount(None) - none_before) < 100


def test_reduce_uses_a_subclass_items_override():
    class Upper(QuendrileAnnotatedDict):
        def items(self):
            return [(k.upper(), v) for k, v in super().items()]

    obj = Upper(a=1)
    assert copy.copy(obj) == {"A": 1}

    class Broken(QuendrileAnnotatedDict):
        def items(self):
            raise LookupError("no items")

    with pytest.raises(LookupError, match="no items"):
        Broken(a=1).__reduce__()


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize(
    "state, error, message",
    [
        ([1] * 9, TypeError, "'list' object is not an instance of 'tuple'"),
        (None, TypeError, "'NoneType' object is not an instance of 'tuple'"),
        ((1,) * 8, TypeError, "expected tuple of length 9, but got tuple of length 8"),
        ((1,) * 10, TypeError, "expected tuple of length 9, but got tuple of length 10"),
        ((-1,) + STATE[1:], OverflowError, None),
        ((2**32,) + STATE[1:], OverflowError, "number too large to fit in target type"),
        (STATE[:8] + (2**64,), OverflowError, None),
        ((1.0,) + STATE[1:], TypeError, None),
        (STATE[:2] + (1,) + STATE[3:], TypeError, "'int' object is not an instance of 'str'"),
        (STATE[:6] + (b"t",) + STATE[7:], TypeError, "'bytes' object is not an instance of 'str'"),
        (STATE[:5] + ("\ud800",) + STATE[6:], UnicodeEncodeError, None),
        # The last element is bad: nothing read before it may be kept.
        (EMPTY_STATE[:8] + ("x",), TypeError, None),
    ],
)
@pytest.mark.parametrize("cls", [QuendrileAnnotatedDict, ListSub])
def test_setstate_refusals_leave_the_record_unchanged(cls, state, error, message):
    obj = filled(cls)
    with pytest.raises(error) as caught:
        obj.__setstate__(state)
    if message is not None:
        assert str(caught.value) == message
    assert caught.value.__notes__ == ["while processing 'state'"]
    assert record(obj) == STATE


def test_setstate_conversions():
    class Tuple(tuple):
        pass

    obj = QuendrileAnnotatedList()
    assert obj.__setstate__(state=Tuple((True, Index(7)) + STATE[2:])) is None
    assert record(obj) == (1, 7) + STATE[2:]
    with pytest.raises(TypeError, match=r"QuendrileAnnotatedList.__setstate__\(\) missing 1 required"):
        obj.__setstate__()
    with pytest.raises(TypeError, match=r"QuendrileAnnotatedDict.__setstate__\(\) takes 1 positional"):
        QuendrileAnnotatedDict().__setstate__(STATE, STATE)


class Reentrant:
    """An __index__ that touches the object whose __setstate__ is reading it."""

    def __init__(self, action):
        self.action = action
        self.target = None

    def __index__(self):
        self.action(self.target)
        return 1


@pytest.mark.parametrize(
    "action, message",
    [
        (lambda obj: obj.__line__, "Already mutably borrowed"),
        (lambda obj: obj.is_include, "Already mutably borrowed"),
        # A conflict inside pickling is an ordinary error that `except
        # Exception` can catch, not a fatal one.
        (lambda obj: obj.__reduce__(), "Already mutably borrowed"),
        (lambda obj: copy.copy(obj), "Already mutably borrowed"),
        (lambda obj: obj.__setstate__(STATE), "Already borrowed"),
    ],
)
@pytest.mark.parametrize("cls", [QuendrileAnnotatedDict, QuendrileAnnotatedList])
def test_access_during_setstate_is_refused(cls, action, message):
    obj = filled(cls)
    index = Reentrant(action)
    index.target = obj
    try:
        obj.__setstate__((index,) + STATE[1:])
    except Exception as error:  # noqa: BLE001  (the class is what is tested)
        caught = error
    else:
        pytest.fail("no conflict reported")
    assert type(caught) is RuntimeError
    assert str(caught) == message
    # The failed call left the record as it was and released its access.
    assert record(obj) == STATE
    obj.__setstate__(EMPTY_STATE)
    assert record(obj) == EMPTY_STATE


@pytest.mark.parametrize("cls", ALL_CLASSES)
def test_create_and_free_keeps_the_class_reference_count(cls):
    for _ in range(1000):  # warm any caches first
        cls()
    before = sys.getrefcount(cls)
    for _ in range(100_000):
        obj = cls()
        obj.__setstate__(STATE)
        del obj
    assert sys.getrefcount(cls) == before


def test_self_reference_is_collected():
    import gc
    import weakref

    class Marker:
        pass

    for cls in ALL_CLASSES:
        marker = Marker()
        alive = weakref.ref(marker)
        obj = cls()
        if isinstance(obj, dict):
            obj.update(me=obj, marker=marker)
        else:
            obj.extend([obj, marker])
        del obj, marker
        gc.collect()
        assert alive() is None, cls


@pytest.mark.parametrize("cls", ["QuendrileAnnotatedDict", "QuendrileAnnotatedList", "DictSub", "ListSub"])
def test_million_level_chain_is_freed(cls):
    # In a child process: a stack overflow would end it, not the test run.
    script = textwrap.dedent(
        f"""
        from quendrile import QuendrileAnnotatedDict, QuendrileAnnotatedList
        class DictSub(QuendrileAnnotatedDict): pass
        class ListSub(QuendrileAnnotatedList): pass
        cls = {cls}
        head = cls()
        for _ in range(1_000_000):
            head = cls({{"next": head}}) if issubclass(cls, dict) else cls([head])
        del head
        print("freed")
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip() == "freed"


@pytest.mark.parametrize("cls", [QuendrileAnnotatedDict, QuendrileAnnotatedList])
def test_classes_belong_to_the_package(cls):
    import quendrile

    assert cls.__module__ == "quendrile"
    assert getattr(quendrile, cls.__name__) is cls
    assert cls.__text_signature__ == "(*_args, **_kwargs)"
    assert cls.is_secret.__doc__ == "Whether this node's value was produced by a `!secret` directive."
