"""Errors to exceptions and warnings to the logger: the package's classes,
located messages with their attributes, the panic exception for a broken
package, and warnings that never fail a load."""

import gc
import logging
import pickle
import re
import sys

import pytest

import quendrile
from quendrile import exceptions
from quendrile.exceptions import (
    QuendrileComplexKeyError,
    QuendrileDuplicateKeyError,
    QuendrileParseError,
)

LOCATED = [
    # (text, option, class, line, column)
    ("]", 0, QuendrileParseError, 1, 1),
    ("a: 1\nb: *x", 0, QuendrileParseError, 2, 4),
    ("a: 1\na: 2", quendrile.OPT_DUPLICATE_KEYS_ERROR, QuendrileDuplicateKeyError, 2, 1),
    ("x: 1\n? [a]\n: 1", quendrile.OPT_REJECT_COMPLEX_KEYS, QuendrileComplexKeyError, 2, 1),
]


@pytest.mark.parametrize("text, option, cls, line, column", LOCATED)
def test_located_errors_carry_class_message_and_position(text, option, cls, line, column):
    with pytest.raises(cls) as caught:
        quendrile.loads(text, option=option)
    error = caught.value
    assert type(error) is cls
    assert re.fullmatch(rf".+ at line {line}, column {column}", str(error))
    assert (error.file, error.line, error.column) == (None, line, column)


def test_refused_location_attribute_keeps_the_others(run_in_fresh_interpreter):
    result = run_in_fresh_interpreter(
        "import quendrile, quendrile.exceptions as ex\n"
        "class Strict(Exception):\n"
        "    def __setattr__(self, name, value):\n"
        "        if name == 'file':\n"
        "            raise AttributeError(name)\n"
        "        super().__setattr__(name, value)\n"
        "ex.QuendrileParseError = Strict\n"
        "try:\n"
        "    quendrile.loads(']')\n"
        "except Strict as e:\n"
        "    print(hasattr(e, 'file'), e.line, e.column)\n")
    assert result.stdout == "False 1 1\n", result.stderr


BROKEN_PACKAGE = [
    # (how the package is broken, the Python error's text)
    ("sys.modules['quendrile.exceptions'] = None",
     "import of quendrile.exceptions halted; None in sys.modules"),
    ("del sys.modules['quendrile.exceptions'].QuendrileDecodeError",
     "module 'quendrile.exceptions' has no attribute 'QuendrileDecodeError'"),
    ("sys.modules['quendrile.exceptions'].QuendrileDecodeError = 'not a class'",
     "quendrile.exceptions.QuendrileDecodeError is not a class"),
]


@pytest.mark.parametrize("breakage, reason", BROKEN_PACKAGE)
def test_broken_exceptions_module_raises_the_panic_exception(run_in_fresh_interpreter, breakage, reason):
    result = run_in_fresh_interpreter(
        "import sys, quendrile\n"
        f"{breakage}\n"
        "try:\n"
        "    quendrile.yaml_version(b'\\xc3')\n"
        "except Exception as e:\n"
        "    print('caught as Exception', type(e))\n"
        "except BaseException as e:\n"
        "    print(type(e).__module__, type(e).__name__)\n"
        "    print(e)\n")
    assert result.stdout.splitlines() == [
        "pyo3_runtime PanicException",
        f"failed to import exception quendrile.exceptions.QuendrileDecodeError: {reason}",
    ], result.stderr


def test_exception_class_that_is_not_an_exception_gives_type_error(run_in_fresh_interpreter):
    result = run_in_fresh_interpreter(
        "import quendrile, quendrile.exceptions as ex\n"
        "ex.QuendrileDecodeError = int\n"
        "try:\n"
        "    quendrile.yaml_version(b'\\xc3')\n"
        "except TypeError as e:\n"
        "    print(e)\n")
    assert result.stdout == "exceptions must derive from BaseException\n", result.stderr


def test_exceptions_are_only_imported_when_raised(run_in_fresh_interpreter):
    # Loads that fail nowhere must not need the exception module at all.
    result = run_in_fresh_interpreter(
        "import sys, quendrile\n"
        "sys.modules['quendrile.exceptions'] = None\n"
        "print(quendrile.yaml_version('%YAML 1.1'), quendrile.loads('a: 1'))\n")
    assert result.stdout == "1.1 {'a': 1}\n", result.stderr


HIERARCHY = [
    (exceptions.QuendrileParseError, exceptions.QuendrileError),
    (exceptions.QuendrileDuplicateKeyError, exceptions.QuendrileParseError),
    (exceptions.QuendrileComplexKeyError, exceptions.QuendrileParseError),
    (exceptions.QuendrileDecodeError, exceptions.QuendrileError),
    (exceptions.QuendrileUnserializableError, exceptions.QuendrileEncodeError),
    (exceptions.QuendrileSchemaError, exceptions.QuendrileError),
    (exceptions.QuendrileIncludeNotFoundError, exceptions.QuendrileIncludeError),
    (exceptions.QuendrileCircularIncludeError, exceptions.QuendrileIncludeError),
    (exceptions.QuendrileIncludeDepthError, exceptions.QuendrileIncludeError),
    (exceptions.QuendrileIncludeConfinementError, exceptions.QuendrileIncludeError),
    (exceptions.QuendrileSecretNotFoundError, exceptions.QuendrileIncludeError),
    (exceptions.QuendrileEnvVarError, exceptions.QuendrileIncludeError),
]


@pytest.mark.parametrize("cls, base", HIERARCHY)
def test_exception_classes_take_a_message_and_their_attributes(cls, base):
    assert issubclass(cls, base) and issubclass(cls, Exception)
    error = cls("boom")
    assert (str(error), error.args) == ("boom", ("boom",))
    names = cls._attributes
    if issubclass(cls, exceptions.QuendrileIncludeError):
        # Include errors carry only the attributes they are given.
        assert not any(hasattr(error, name) for name in names)
    else:
        assert all(getattr(error, name) is None for name in names)
    given = cls("boom", **{name: index for index, name in enumerate(names)})
    assert [getattr(given, name) for name in names] == list(range(len(names)))
    copy = pickle.loads(pickle.dumps(given))
    assert type(copy) is cls and str(copy) == "boom"


def test_exceptions_refuse_attributes_they_do_not_have():
    with pytest.raises(TypeError, match="unexpected keyword argument 'schema_path'"):
        exceptions.QuendrileParseError("boom", schema_path="$")


def test_fourteen_exception_classes_are_exported():
    classes = [name for name in exceptions.__all__ if name != "QuendrileError"]
    assert len(classes) == 14
    assert all(hasattr(quendrile, name) for name in exceptions.__all__)


DUPLICATE = "a: 1\na: 2\n"


def test_warnings_go_to_the_quendrile_logger(caplog):
    with caplog.at_level(logging.WARNING, logger="quendrile"):
        assert quendrile.loads(DUPLICATE, option=quendrile.OPT_DUPLICATE_KEYS_WARN) == {"a": 2}
    assert [r.name for r in caplog.records] == ["quendrile"]
    assert "a" in caplog.records[0].getMessage()


class RaisingFilter(logging.Filter):
    def filter(self, record):
        raise RuntimeError("filter failed")


def test_failing_logger_loses_the_warning_not_the_load():
    logger = logging.getLogger("quendrile")
    broken = RaisingFilter()
    logger.addFilter(broken)
    try:
        assert quendrile.loads(DUPLICATE, option=quendrile.OPT_DUPLICATE_KEYS_WARN) == {"a": 2}
    finally:
        logger.removeFilter(broken)

    def no_logger(name=None):
        raise RuntimeError("no logger")

    # Patched by hand: pytest's own logging must get the real one back
    # before the test ends.
    real_get_logger = logging.getLogger
    logging.getLogger = no_logger
    try:
        assert quendrile.loads(DUPLICATE, option=quendrile.OPT_DUPLICATE_KEYS_WARN) == {"a": 2}
    finally:
        logging.getLogger = real_get_logger


def test_threads_racing_for_an_exception_class_share_one_lookup(run_in_fresh_interpreter):
    # The lookup releases the interpreter lock (here: a slow module
    # attribute); the second thread must wait for it rather than deadlock or
    # look the class up again.
    result = run_in_fresh_interpreter(
        "import sys, threading, time, types, quendrile\n"
        "real = sys.modules['quendrile.exceptions']\n"
        "calls = []\n"
        "class Slow(types.ModuleType):\n"
        "    def __getattr__(self, name):\n"
        "        calls.append(name)\n"
        "        time.sleep(0.3)\n"
        "        return getattr(real, name)\n"
        "sys.modules['quendrile.exceptions'] = Slow('quendrile.exceptions')\n"
        "seen = []\n"
        "def fail():\n"
        "    try:\n"
        "        quendrile.yaml_version(b'\\xc3')\n"
        "    except Exception as e:\n"
        "        seen.append(type(e))\n"
        "threads = [threading.Thread(target=fail) for _ in range(4)]\n"
        "[t.start() for t in threads]\n"
        "[t.join() for t in threads]\n"
        "print(calls, len(seen), set(seen) == {real.QuendrileDecodeError})\n")
    assert result.stdout == "['QuendrileDecodeError'] 4 True\n", result.stderr


FAILING_CALLS = [
    lambda: quendrile.yaml_version(b"\xc3"),
    lambda: quendrile.yaml_version(),
    lambda: quendrile.yaml_version("a", bogus=1),
    lambda: quendrile.yaml_version(1),
    lambda: quendrile.loads("a", option=-1),
    lambda: quendrile.loads("a", include_dir=b"x"),
    lambda: quendrile.loads("]"),
]


def test_calls_release_everything_they_take():
    # A reference kept by any path (an exception, a note, a buffer view, a
    # message) would grow the heap with every round.
    def one_round():
        quendrile.schema_ref("# yaml-language-server: $schema=x")
        quendrile.yaml_version(memoryview(b"%YAML 1.1"))
        for call in FAILING_CALLS:
            try:
                call()
            except Exception:
                pass

    for _ in range(200):
        one_round()
    gc.collect()
    before = sys.getallocatedblocks()
    for _ in range(5000):
        one_round()
    gc.collect()
    assert sys.getallocatedblocks() - before < 1000
