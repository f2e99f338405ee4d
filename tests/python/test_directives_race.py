"""Confinement holds while another process swaps parts of the include tree
for links to an outside tree or for link loops: no byte of the outside tree
ever reaches a result or a message, write-back changes none, and what is
refused is refused as a way out.

Each directive is loaded QUENDRILE_RACE_LOADS times (100,000 by default),
and a document saves for QUENDRILE_RACE_SAVE_SECONDS (2 by default), while
the swapper exchanges, atomically and without pause, a directory, a file
and a secrets.yaml of the tree with links to their outside twins, the
include directory itself with a link to its outside twin, or a directory
with a link to itself.
"""

import contextlib
import os
import subprocess
import sys
import time

import pytest

from directive_tree import Tree, tree_bytes
from quendrile import OPT_INCLUDES, OPT_ROUND_TRIP, OPT_SECRETS, dump_includes, loads
from quendrile.exceptions import (
    QuendrileIncludeConfinementError,
    QuendrileIncludeNotFoundError,
)

LOADS = int(os.environ.get("QUENDRILE_RACE_LOADS", "100000"))
SAVE_SECONDS = float(os.environ.get("QUENDRILE_RACE_SAVE_SECONDS", "2"))
MARKER = "OUTSIDE-MARKER"

# Exchanges each inside path with a link to its outside twin (renameat2 with
# RENAME_EXCHANGE, so the name always exists) until its standard input
# closes; prints the number of exchanges made.
SWAPPER = r"""
import ctypes, os, select, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
pairs = [(a.encode(), b.encode()) for a, b in zip(sys.argv[1::2], sys.argv[2::2])]
swaps = 0
print("ready", flush=True)
while not select.select([sys.stdin], [], [], 0)[0]:
    for a, b in pairs:
        if libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
            sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
        swaps += 1
print(swaps, flush=True)
"""


@contextlib.contextmanager
def swapping(pairs):
    """Runs the swapper over the (path, partner) pairs while the block runs."""
    swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, *(path for pair in pairs for path in pair)],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    assert swapper.stdout.readline() == "ready\n"
    try:
        yield
    finally:
        swapper.stdin.close()
        swaps = swapper.stdout.read()
        assert swapper.wait(timeout=60) == 0
    assert int(swaps) > 0


@pytest.fixture
def swapped_tree(tmp_path):
    tree = Tree(tmp_path)
    conf = tree.path("conf")
    outside = tree.path("outside")
    for where in ("conf", "outside"):
        text = "inside" if where == "conf" else MARKER
        tree.file(f"{where}/d/t.yaml", f"v: {text}\n")
        tree.file(f"{where}/d/u.yaml", f"- {text}\n")
        tree.file(f"{where}/f.yaml", f"v: {text}\n")
        tree.file(f"{where}/s/secrets.yaml", f"pw: {text}\n")
    tree.file("conf/s/main.yaml", "!secret pw\n")
    # The swap partners: a link to the outside twin beside each inside path.
    pairs = []
    for relative in ("d", "f.yaml", "s/secrets.yaml"):
        tree.link(f"conf/{relative}.swap", os.path.join(outside, relative))
        pairs.append((os.path.join(conf, relative), os.path.join(conf, relative + ".swap")))
    with swapping(pairs):
        yield tree


DIRECTIVES = [
    # (text, its inside result, the refusals the race may cause)
    ("!include d/t.yaml", {"v": "inside"}, (QuendrileIncludeConfinementError,)),
    ("!include f.yaml", {"v": "inside"}, (QuendrileIncludeConfinementError,)),
    ("!include_dir_list d", [{"v": "inside"}, ["inside"]], (QuendrileIncludeConfinementError,)),
    ("!include_dir_named d", {"t": {"v": "inside"}, "u": ["inside"]}, (QuendrileIncludeConfinementError,)),
    ("!include_dir_merge_list d", [{"v": "inside"}, "inside"], (QuendrileIncludeConfinementError,)),
    ("!include_dir_merge_named d", {"v": "inside"}, (QuendrileIncludeConfinementError,)),
    # A secrets.yaml that leads outside is refused, never passed over.
    ("!include s/main.yaml", "inside", (QuendrileIncludeConfinementError,)),
]


def test_no_outside_byte_reaches_a_result_or_a_message(swapped_tree):
    options = dict(option=OPT_INCLUDES | OPT_SECRETS, include_dir=swapped_tree.path("conf"))
    for text, inside, refusals in DIRECTIVES:
        for _ in range(LOADS):
            try:
                result = loads(text, **options)
            except (*refusals, QuendrileIncludeNotFoundError) as refused:
                assert MARKER not in str(refused), text
                continue
            # Anything but the inside result would be a leak (or a fault).
            assert result == inside, (text, result)


def test_saves_change_no_outside_byte(swapped_tree):
    outside = tree_bytes(swapped_tree.path("outside"))
    text = "d: !include d/t.yaml\nf: !include f.yaml\n"
    options = dict(option=OPT_ROUND_TRIP | OPT_INCLUDES, include_dir=swapped_tree.path("conf"))
    while True:  # the load meets the swaps too: taken again until it reads inside
        try:
            document = loads(text, **options)
            break
        except (QuendrileIncludeConfinementError, QuendrileIncludeNotFoundError):
            continue
    assert document.to_dict() == {"d": {"v": "inside"}, "f": {"v": "inside"}}
    saves = refusals = 0
    deadline = time.monotonic() + SAVE_SECONDS
    while time.monotonic() < deadline:
        document["d"]["v"] = document["f"]["v"] = f"saved {saves}"
        try:
            document.save()
            saves += 1
        except QuendrileIncludeConfinementError as refused:
            assert MARKER not in str(refused)
            refusals += 1
    assert saves and refusals
    assert tree_bytes(swapped_tree.path("outside")) == outside


def saves_while_swapping(document, pairs, directory):
    """Saves the document by every road while the pairs are swapped; each
    save is refused as a way out or writes sub.yaml of the directory the
    load read (held open here, wherever it is moved). Gives the value last
    written."""
    writes = [document.save, lambda: document.save(document.origin), lambda: dump_includes(document)]
    read = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    saves = refusals = 0
    written_value = None
    try:
        with swapping(pairs):
            deadline = time.monotonic() + SAVE_SECONDS
            while time.monotonic() < deadline:
                value = f"saved {saves + refusals}"
                document["inc"]["v"] = value
                try:
                    writes[(saves + refusals) % len(writes)]()
                except QuendrileIncludeConfinementError as refused:
                    assert MARKER not in str(refused)
                    refusals += 1
                    continue
                saves += 1
                written_value = value
                with open("sub.yaml", opener=lambda name, flags: os.open(name, flags, dir_fd=read)) as written:
                    assert written.read() == f"v: {value}\n"
    finally:
        os.close(read)
    assert saves
    return written_value


def test_saves_while_the_include_directory_is_swapped_write_into_the_directory_read(tmp_path):
    tree = Tree(tmp_path)
    tree.file("app/conf/sub.yaml", "v: inside\n")
    tree.file("outside/conf/sub.yaml", f"v: {MARKER}\n")
    tree.link("app/conf.swap", tree.path("outside/conf"))
    document = loads("inc: !include sub.yaml\n", option=OPT_ROUND_TRIP | OPT_INCLUDES,
                     include_dir=tree.path("app/conf"))
    document.set_origin(tree.path("root.yaml"))
    outside = tree_bytes(tree.path("outside"))
    saves_while_swapping(document, [(tree.path("app/conf"), tree.path("app/conf.swap"))], tree.path("app/conf"))
    assert tree_bytes(tree.path("outside")) == outside


def test_a_directory_swapped_for_a_link_loop_is_refused_as_a_way_out(tmp_path):
    tree = Tree(tmp_path)
    tree.file("conf/d/sub.yaml", "v: inside\n")
    tree.link("conf/d.loop", "d")  # in d's place, a link to itself
    pairs = [(tree.path("conf/d"), tree.path("conf/d.loop"))]
    document = loads("inc: !include d/sub.yaml\n", option=OPT_ROUND_TRIP | OPT_INCLUDES,
                     include_dir=tree.path("conf"))
    document.set_origin(tree.path("root.yaml"))
    written = saves_while_swapping(document, pairs, tree.path("conf/d"))
    with swapping(pairs):
        for _ in range(LOADS // 10):
            try:
                result = loads("!include d/sub.yaml", option=OPT_INCLUDES, include_dir=tree.path("conf"))
            except QuendrileIncludeConfinementError:
                continue
            assert result == {"v": written}
