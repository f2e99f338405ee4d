"""Loads, re-emission and edits on several threads at once.

Composing, the load checks, include expansion and the writing of round-trip
documents run without the interpreter lock, so threads really overlap here;
every thread must still get exactly what a load on its own gives.
"""

import os
import threading

import pytest

from quendrile import (
    OPT_ANNOTATED,
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_ENV_VAR,
    OPT_INCLUDES,
    OPT_ROUND_TRIP,
    OPT_UPGRADE_1_1,
    loads,
)
from quendrile.exceptions import QuendrileDuplicateKeyError, QuendrileParseError, QuendrileSchemaError

THREADS = 6


def document(seed, sections=300):
    """A commented configuration text, different for every seed."""
    lines = [f"# configuration {seed}", "version: 3", "services:"]
    for i in range(sections):
        lines += [
            f"  # service {i}",
            f"  svc_{seed}_{i}: &s{i}",
            f"    port: {8000 + seed * 1000 + i}  # the port",
            f"    name: \"service {seed}/{i}\"",
            "    tags: [a, b, c]",
            "    note: |",
            f"      line one of {i}",
            "      line two",
        ]
    lines.append(f"last: *s{sections - 1}")
    return "\n".join(lines) + "\n"


def run_together(work, arguments):
    """work(argument) on one thread per argument, all started at once;
    returns the results in order, or raises the first exception."""
    barrier = threading.Barrier(len(arguments))
    results = [None] * len(arguments)
    errors = []

    def body(index, argument):
        barrier.wait()
        try:
            results[index] = work(argument)
        except BaseException as error:  # handed to the main thread
            errors.append(error)

    threads = [threading.Thread(target=body, args=(i, a)) for i, a in enumerate(arguments)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]
    return results


TEXTS = [document(seed) for seed in range(THREADS)]
EXPECTED = [loads(text) for text in TEXTS]


@pytest.mark.parametrize(
    "name, load, check",
    [
        ("plain", lambda t: loads(t), lambda t, got, want: got == want),
        (
            "round trip",
            lambda t: loads(t, option=OPT_ROUND_TRIP),
            lambda t, got, want: got.to_yaml() == t.encode() and got.to_dict() == want,
        ),
        (
            "annotated",
            lambda t: loads(t, option=OPT_ANNOTATED),
            lambda t, got, want: got == want and got["services"].__line__ == 5,
        ),
        ("schema", lambda t: loads(t, schema={"type": "object", "required": ["services"]}),
         lambda t, got, want: got == want),
    ],
)
def test_concurrent_loads_give_what_a_lone_load_gives(name, load, check):
    for _ in range(3):
        results = run_together(load, TEXTS)
        for text, got, want in zip(TEXTS, results, EXPECTED):
            assert check(text, got, want), name


@pytest.mark.parametrize("enabled", [True, False])
def test_concurrent_conversions_leave_the_collector_as_found(enabled):
    """Conversions pause the process-wide collector; overlapping ones on several
    threads (large enough to let the lock go between batches of released nodes),
    one of them with a hook that keeps it on, must leave it exactly as found."""
    import gc

    big = document(99, sections=3000)
    work = [
        lambda: loads(big, option=OPT_ANNOTATED),
        lambda: loads(big),
        lambda: loads(big, option=OPT_ANNOTATED),
        lambda: loads("a: !v 1", tag_handler=lambda tag, value: value),
    ]
    (gc.enable if enabled else gc.disable)()
    try:
        run_together(lambda job: job(), work)
        assert gc.isenabled() is enabled
    finally:
        gc.enable()


@pytest.mark.parametrize(
    "option, error",
    [
        (0, QuendrileParseError),
        (OPT_ROUND_TRIP, QuendrileParseError),
        (OPT_ANNOTATED, QuendrileParseError),
        (OPT_ROUND_TRIP | OPT_DUPLICATE_KEYS_ERROR, QuendrileDuplicateKeyError),
        (OPT_ANNOTATED | OPT_DUPLICATE_KEYS_ERROR, QuendrileDuplicateKeyError),
    ],
)
def test_concurrent_failures_stay_with_their_own_load(option, error):
    # Half the threads load a broken text: a bad one raises its own error
    # (with its own position), the good ones are unaffected.
    bad = {
        QuendrileParseError: "a: [1, 2\n",
        QuendrileDuplicateKeyError: "a: 1\nb: 2\na: 3\n",
    }[error]
    texts = [bad if i % 2 else TEXTS[i] for i in range(THREADS)]

    def attempt(text):
        try:
            return loads(text, option=option)
        except error as raised:
            return raised

    for text, got, want in zip(texts, run_together(attempt, texts), EXPECTED):
        if text is bad:
            assert isinstance(got, error)
            assert got.line == (2 if error is QuendrileParseError else 3)
        else:
            got = got.to_dict() if option & OPT_ROUND_TRIP else got
            assert got == want


@pytest.mark.parametrize("option", [0, OPT_ROUND_TRIP, OPT_ANNOTATED])
def test_concurrent_schema_failures_name_their_own_document(option):
    # Odd threads pass; even ones fail on their own line.
    texts = [f"port: {i}\n" if i % 2 else "\n" * i + f"port: x{i}\n" for i in range(THREADS)]
    schema = {"type": "object", "properties": {"port": {"type": "integer"}}}

    def attempt(text):
        try:
            got = loads(text, option=option, schema=schema)
            return got.to_dict() if option & OPT_ROUND_TRIP else got
        except QuendrileSchemaError as raised:
            return raised

    for i, got in enumerate(run_together(attempt, texts)):
        if i % 2:
            assert got == {"port": i}
        else:
            assert isinstance(got, QuendrileSchemaError) and got.line == i + 1


def test_concurrent_include_loads_read_their_own_files_and_variables(tmp_path, monkeypatch):
    for i in range(THREADS):
        folder = tmp_path / f"conf{i}"
        folder.mkdir()
        (folder / "part.yaml").write_text(f"value: {i}\nlist: [{i}, {i + 1}]\n")
        monkeypatch.setenv(f"QUENDRILE_THREAD_TEST_{i}", f"env {i}")
    # Another thread changes the environment meanwhile: reading it while the
    # loads expand !env_var must not race with that.
    stop = threading.Event()

    def churn():
        n = 0
        while not stop.is_set():
            os.environ["QUENDRILE_THREAD_TEST_CHURN"] = "x" * (n % 50)
            n += 1

    churner = threading.Thread(target=churn)
    churner.start()
    try:
        def load(i):
            text = f"part: !include part.yaml\nenv: !env_var QUENDRILE_THREAD_TEST_{i}\n"
            return [
                loads(text, option=OPT_INCLUDES | OPT_ENV_VAR | option, include_dir=str(tmp_path / f"conf{i}"))
                for option in (0, OPT_ANNOTATED)
            ] + [
                loads(text, option=OPT_INCLUDES | OPT_ENV_VAR | OPT_ROUND_TRIP,
                      include_dir=str(tmp_path / f"conf{i}")).to_dict()
            ]

        for _ in range(5):
            for i, results in enumerate(run_together(load, list(range(THREADS)))):
                for got in results:
                    assert got == {"part": {"value": i, "list": [i, i + 1]}, "env": f"env {i}"}
    finally:
        stop.set()
        churner.join()


def test_concurrent_re_emission_of_edited_documents():
    # to_yaml() writes without the lock; each document's text is its own.
    documents = [loads(text, option=OPT_ROUND_TRIP) for text in TEXTS]
    for i, doc in enumerate(documents):
        doc["version"] = 100 + i
    texts = run_together(lambda doc: doc.to_yaml(), documents)
    for i, text in enumerate(texts):
        assert loads(text) == {**EXPECTED[i], "version": 100 + i}


def test_edit_while_another_thread_writes_the_document_waits_instead_of_failing():
    # An edit from another thread meets the shared borrow of a to_yaml() that
    # runs without the lock: it must wait for it, not fail with "Already
    # borrowed" (that failure is only for re-entrant access).
    doc = loads(document(0, sections=1000), option=OPT_UPGRADE_1_1 | OPT_ROUND_TRIP)
    doc["version"] = 0
    stop = threading.Event()

    def write():
        texts = []
        while not stop.is_set():
            texts = [*texts[-2:], doc.to_yaml()]
        return texts

    def edit(count):
        try:
            for n in range(count):
                doc["version"] = n
        finally:
            stop.set()

    def work(role):
        return write() if role == "write" else edit(50)

    texts, _ = run_together(work, ["write", "edit"])
    assert texts
    for text in texts[-3:]:
        assert loads(text)["last"] == {"port": 8000 + 999, "name": "service 0/999", "tags": ["a", "b", "c"],
                                       "note": "line one of 999\nline two\n"}
    assert loads(doc.to_yaml())["version"] == 49

