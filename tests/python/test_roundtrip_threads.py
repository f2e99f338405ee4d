"""One round-trip document shared by several threads at once.

to_yaml() writes without the interpreter lock; an edit from another thread
waits for it, and a read about to write lets waiting edits go first. Every
thread must keep going and stop soon after it is told to, and every text
written must be a whole document.
"""

import os
import threading
import time

import pytest

from quendrile import OPT_ROUND_TRIP, loads

# Long enough for CI; QUENDRILE_THREAD_STRESS_SECONDS runs it longer by hand.
STRESS_SECONDS = float(os.environ.get("QUENDRILE_THREAD_STRESS_SECONDS", "2"))
STOP_WITHIN_SECONDS = 10
SECTIONS = 300


def shared_text():
    # Large enough that writing it without the lock takes a while.
    lines = ["counters:", "  edited: 0", "  commented: 0  # note", "  read: 1"]
    for i in range(SECTIONS):
        lines += [f"  svc_{i}:  # service {i}", f"    port: {8000 + i}", "    tags: [a, b, c]", "    note: |",
                  "      text"]
    return "\n".join(lines) + "\n"


class Worker(threading.Thread):
    """Runs step(n) for n = 0, 1, ... until stopped; keeps what it raised."""

    def __init__(self, name, step, stop):
        # A daemon, so that a thread that never returns fails the test
        # instead of keeping the interpreter from exiting.
        super().__init__(name=name, daemon=True)
        self.step, self.stop, self.steps, self.error = step, stop, 0, None

    def run(self):
        try:
            while not self.stop.is_set():
                self.step(self.steps)
                self.steps += 1
        except BaseException as error:  # reported by the test
            self.error = error
            self.stop.set()


@pytest.mark.parametrize("shared_view", [False, True], ids=["document", "shared view"])
def test_writes_edits_comment_edits_and_reads_of_one_document_all_finish(shared_view):
    # With a shared view the writers write it and the edits go through it,
    # so an edit waiting for a writer meets reads of the view meanwhile.
    doc = loads(shared_text(), option=OPT_ROUND_TRIP)
    view = doc["counters"]
    stop = threading.Event()
    last_edit = [-1]
    last_comment = [-1]

    def edit(n):
        (view if shared_view else doc["counters"])["edited"] = n
        last_edit[0] = n

    def comment(n):
        doc.node["counters"]["commented"].comment = f"note {n}"
        last_comment[0] = n

    def write():
        seen = -1

        def step(n):
            nonlocal seen
            counters = loads(view.to_yaml()) if shared_view else loads(doc.to_yaml())["counters"]
            # Edits only count up: a text never goes back to an older value.
            assert counters["edited"] >= seen and counters["read"] == 1
            seen = counters["edited"]

        return step

    def read(n):
        # Mostly reads with the lock, between which an edit may wake.
        counters = doc["counters"]
        assert counters["read"] == 1 and len(counters) == 3 + SECTIONS
        if n % 50 == 0:
            assert loads(counters.to_yaml())["read"] == 1

    workers = [
        Worker("edit", edit, stop),
        Worker("comment", comment, stop),
        Worker("write 1", write(), stop),
        Worker("write 2", write(), stop),
        Worker("read", read, stop),
    ]
    for worker in workers:
        worker.start()
    stop.wait(STRESS_SECONDS)
    stop.set()
    told = time.monotonic()
    for worker in workers:
        worker.join(max(0.0, told + STOP_WITHIN_SECONDS - time.monotonic()))
    stuck = [worker.name for worker in workers if worker.is_alive()]
    assert not stuck, f"still running {STOP_WITHIN_SECONDS} s after being told to stop: {stuck}"
    for worker in workers:
        if worker.error is not None:
            raise worker.error
        assert worker.steps > 0, worker.name
    text = doc.to_yaml().decode()
    counters = loads(text)["counters"]
    assert (counters["edited"], counters["commented"], counters["read"]) == (last_edit[0], 0, 1)
    assert counters[f"svc_{SECTIONS - 1}"] == {"port": 8000 + SECTIONS - 1, "tags": ["a", "b", "c"], "note": "text\n"}
    assert f"commented: 0 # note {last_comment[0]}\n" in text
