"""Keyword arguments of the load functions: the option word and the path
arguments, each failure naming its argument in a note."""

import pathlib

import pytest

import quendrile
from quendrile import OPT_YAML_1_1


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class BrokenIndex:
    def __index__(self):
        raise ZeroDivisionError("no index")


class FsPath:
    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value


class BrokenFsPath:
    def __fspath__(self):
        raise ZeroDivisionError("no path")


# "on" is a bool only when the word has the YAML 1.1 bit, so the result shows
# which word was read.
ACCEPTED_OPTIONS = [
    (None, "on"),
    (0, "on"),
    (True, True),
    (False, "on"),
    (OPT_YAML_1_1, True),
    (Index(1), True),
    (Index(2**40), "on"),  # bits without a constant are ignored
    (2**63 | 1, True),
]


@pytest.mark.parametrize("option, expected", ACCEPTED_OPTIONS)
def test_option_word_accepts_ints_bools_and_index_objects(option, expected):
    assert quendrile.loads("on", option=option) == expected


def test_omitted_option_is_the_empty_word():
    assert quendrile.loads("on") == quendrile.loads("on", option=None) == "on"


REFUSED_OPTIONS = [
    (-1, OverflowError),
    (2**64, OverflowError),
    (-(2**70), OverflowError),
    (1.0, TypeError),
    ("1", TypeError),
    (Index(-1), OverflowError),
    (BrokenIndex(), ZeroDivisionError),
]


@pytest.mark.parametrize("function", ["loads", "loads_all"])
@pytest.mark.parametrize("option, error", REFUSED_OPTIONS)
def test_option_word_failures_name_the_argument(function, option, error):
    with pytest.raises(error) as caught:
        getattr(quendrile, function)("a: 1", option=option)
    assert caught.value.__notes__ == ["while processing 'option'"]


@pytest.mark.parametrize("name", ["include_dir", "root_path"])
@pytest.mark.parametrize("path", [".", pathlib.Path("."), FsPath(".")])
def test_path_arguments_take_str_and_fspath_objects(name, path):
    assert quendrile.loads("a: 1", **{name: path}) == {"a": 1}


PATH_FAILURES = [
    (b".", TypeError, "'bytes' object is not an instance of 'str'"),
    (FsPath(b"."), TypeError, "'bytes' object is not an instance of 'str'"),
    (1, TypeError, "expected str, bytes or os.PathLike object, not int"),
    (BrokenFsPath(), ZeroDivisionError, "no path"),
    # The system would see "conf" only: a different path than the one given.
    ("conf\0/../../etc", ValueError, "embedded null byte"),
    (FsPath("conf\0"), ValueError, "embedded null byte"),
]


@pytest.mark.parametrize("name", ["include_dir", "root_path"])
@pytest.mark.parametrize("path, error, message", PATH_FAILURES)
def test_path_argument_failures_name_the_argument(name, path, error, message):
    with pytest.raises(error) as caught:
        quendrile.loads("a: 1", **{name: path})
    assert str(caught.value) == message
    assert caught.value.__notes__ == [f"while processing '{name}'"]


def test_keyword_conversions_fail_before_data_is_read():
    with pytest.raises(TypeError) as caught:
        quendrile.loads(object(), root_path=b".")
    assert caught.value.__notes__ == ["while processing 'root_path'"]


def test_first_failing_keyword_in_signature_order_wins():
    with pytest.raises(OverflowError) as caught:
        quendrile.loads("a", root_path=b".", option=-1)
    assert caught.value.__notes__ == ["while processing 'option'"]


@pytest.mark.parametrize("name", ["schema", "schema_resolver", "tag_handler", "tags", "on_missing_secret",
                                  "on_missing_env_var"])
def test_none_keywords_behave_as_omitted(name):
    assert quendrile.loads("a: 1", **{name: None}) == {"a": 1}


def test_tags_must_be_a_dict():
    with pytest.raises(TypeError, match=r"^tags must be a dict \(or Tags\) mapping each tag name to a callable$"):
        quendrile.loads("a: 1", tags=[])

    class Tags(dict):
        pass

    assert quendrile.loads("a: 1", tags=Tags()) == {"a": 1}
