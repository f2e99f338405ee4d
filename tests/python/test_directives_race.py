"""Confinement holds while another process swaps parts of the include tree
for links to an outside tree: no byte of the outside tree ever reaches a
result or a message, and write-back changes none.

Each directive is loaded QUENDRILE_RACE_LOADS times (100,000 by default),
and a document saves for QUENDRILE_RACE_SAVE_SECONDS (2 by default), while
the swapper exchanges, atomically and without pause, a directory, a file
and a secrets.yaml of the tree with links to their outside twins.
"""

import os
import subprocess
import sys
import time

import pytest

from directive_tree import Tree, tree_bytes
from quendrile import OPT_INCLUDES, OPT_ROUND_TRIP, OPT_SECRETS, loads
from quendrile.exceptions import (
    QuendrileIncludeConfinementError,
    QuendrileIncludeNotFoundError,
    QuendrileSecretNotFoundError,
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
        pairs += [os.path.join(conf, relative), os.path.join(conf, relative + ".swap")]
    swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, *pairs], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    assert swapper.stdout.readline() == "ready\n"
    try:
        yield tree
    finally:
        swapper.stdin.close()
        swaps = swapper.stdout.read()
        assert swapper.wait(timeout=60) == 0
    assert int(swaps) > 0


DIRECTIVES = [
    # (text, its inside result, the refusals the race may cause)
    ("!include d/t.yaml", {"v": "inside"}, (QuendrileIncludeConfinementError,)),
    ("!include f.yaml", {"v": "inside"}, (QuendrileIncludeConfinementError,)),
    ("!include_dir_list d", [{"v": "inside"}, ["inside"]], (QuendrileIncludeConfinementError,)),
    ("!include_dir_named d", {"t": {"v": "inside"}, "u": ["inside"]}, (QuendrileIncludeConfinementError,)),
    ("!include_dir_merge_list d", [{"v": "inside"}, "inside"], (QuendrileIncludeConfinementError,)),
    ("!include_dir_merge_named d", {"v": "inside"}, (QuendrileIncludeConfinementError,)),
    # A secrets.yaml that leads outside holds no secrets.
    ("!include s/main.yaml", "inside", (QuendrileSecretNotFoundError,)),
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
