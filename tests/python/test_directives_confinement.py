"""Every way out of the include directory is refused with the right class."""

import os
import re
import shutil
import threading
import time

import pytest

from directive_tree import Tree, tree_bytes
from quendrile import OPT_INCLUDE_DIR_RECURSIVE, OPT_INCLUDES, OPT_ROUND_TRIP, OPT_SECRETS, dump_includes, loads
from quendrile.exceptions import (
    QuendrileIncludeConfinementError,
    QuendrileIncludeNotFoundError,
)


@pytest.fixture
def tree(tmp_path):
    tree = Tree(tmp_path)
    tree.file("conf/base/shared.yaml", "shared: 1\n")
    tree.file("outside/secret.yaml", "password: hunter2\n")
    tree.file("outside/secrets.yaml", "db: stolen\n")
    tree.file("outside/dir/x.yaml", "x: 1\n")
    tree.link("conf/good_link.yaml", "base/shared.yaml")
    tree.link("conf/bad_link.yaml", tree.path("outside/secret.yaml"))
    tree.link("conf/relative_out.yaml", "../outside/secret.yaml")
    tree.link("conf/dangling.yaml", "missing-target.yaml")
    tree.link("conf/loop1.yaml", "loop2.yaml")
    tree.link("conf/loop2.yaml", "loop1.yaml")
    tree.link("conf/out_dir", "../outside")
    tree.link("conf/walk/zz", tree.path("outside/dir"))
    tree.file("conf/walk/a.yaml", "a\n")
    tree.link("conf/secrets.yaml", tree.path("outside/secrets.yaml"))
    tree.link("linkconf", "conf")
    return tree


CONFINEMENT = QuendrileIncludeConfinementError
NOT_FOUND = QuendrileIncludeNotFoundError


@pytest.mark.parametrize(
    "directive, option, refusal",
    [
        ("!include ../outside/secret.yaml", 0, CONFINEMENT),
        ("!include ../outside/missing.yaml", 0, CONFINEMENT),
        ("!include /etc/passwd", 0, CONFINEMENT),
        ("!include bad_link.yaml", 0, CONFINEMENT),
        ("!include relative_out.yaml", 0, CONFINEMENT),
        ("!include out_dir/secret.yaml", 0, CONFINEMENT),
        ("!include out_dir/missing.yaml", 0, CONFINEMENT),
        ("!include a/../../outside/secret.yaml", 0, CONFINEMENT),
        ("!include base/../../outside/secret.yaml", 0, CONFINEMENT),
        ("!include_dir_list ../outside", 0, CONFINEMENT),
        ("!include_dir_list ../missing", 0, CONFINEMENT),
        ("!include_dir_list out_dir", 0, CONFINEMENT),
        ("!include_dir_list walk", OPT_INCLUDE_DIR_RECURSIVE, CONFINEMENT),
        # a loop on the way is refused as a way out; one at the end names nothing
        ("!include loop1.yaml/x.yaml", 0, CONFINEMENT),
        ("!include base/../loop1.yaml/x.yaml", 0, CONFINEMENT),
        ("!include_dir_list loop1.yaml/sub", 0, CONFINEMENT),
        # a path climbing back over a missing component is judged as it normalises
        ("!include a/../bad_link.yaml", 0, CONFINEMENT),
        ("!include a/../out_dir/secret.yaml", 0, CONFINEMENT),
        ("!include_dir_list a/../out_dir", 0, CONFINEMENT),
        ("!include a/../dangling.yaml", 0, NOT_FOUND),
        ("!include dangling.yaml", 0, NOT_FOUND),
        ("!include loop1.yaml", 0, NOT_FOUND),
        ("!include \"shared\\0.yaml\"", 0, NOT_FOUND),
        ("!secret db", OPT_SECRETS, CONFINEMENT),  # the linked secrets.yaml is refused, never read
    ],
)
def test_attacks_are_refused(tree, directive, option, refusal):
    with pytest.raises(refusal) as caught:
        loads(directive, option=OPT_INCLUDES | option, include_dir=tree.path("conf"))
    assert type(caught.value) is refusal
    assert "hunter2" not in str(caught.value)


@pytest.mark.parametrize("include_dir", ["missing/..", "missing", "gone"])
def test_an_include_directory_that_cannot_be_canonicalised_refuses_everything(tree, monkeypatch, include_dir):
    if include_dir == "gone":
        os.mkdir(tree.path("gone"))
        monkeypatch.chdir(tree.path("gone"))
        os.rmdir(tree.path("gone"))
        include_dir = "."
    else:
        monkeypatch.chdir(tree.path("conf"))
    for target in ("/etc/passwd", tree.path("conf/base/shared.yaml")):
        with pytest.raises(CONFINEMENT):
            loads(f"!include {target}", option=OPT_INCLUDES, include_dir=include_dir)


def test_what_stays_inside_is_read(tree):
    options = dict(option=OPT_INCLUDES, include_dir=tree.path("conf"))
    assert loads("!include good_link.yaml", **options) == {"shared": 1}
    assert loads(f"!include {tree.path('conf/base/shared.yaml')}", **options) == {"shared": 1}
    assert loads("!include_dir_list walk", **options) == ["a"]  # the outside link is not descended
    # An include directory reached through a link: a missing file is missing, not outside.
    with pytest.raises(NOT_FOUND, match="No such file or directory"):
        loads("!include new.yaml", option=OPT_INCLUDES, include_dir=tree.path("linkconf"))


# A component that does not exist, or a file on the way, which the rest of
# the path climbs back over, does not end it: the path is read as it
# normalises, walked again from the include directory.
@pytest.mark.parametrize("directive, expected", [
    ("!include a/../base/shared.yaml", {"shared": 1}),
    ("!include a/b/../../base/shared.yaml", {"shared": 1}),
    ("!include walk/a.yaml/../../base/shared.yaml", {"shared": 1}),
    ("!include a/../good_link.yaml", {"shared": 1}),
    ("!include_dir_list a/../walk", ["a"]),
    ("!include_dir_named a/../base", {"shared": {"shared": 1}}),
])
def test_a_path_is_read_as_it_normalises_past_a_missing_component(tree, directive, expected):
    for option in (0, OPT_ROUND_TRIP):
        loaded = loads(directive, option=OPT_INCLUDES | option, include_dir=tree.path("conf"))
        assert (loaded.to_dict() if option else loaded) == expected


def test_write_back_reaches_the_file_a_normalised_path_read(tree):
    document = loads("x: !include a/../base/shared.yaml\n", option=OPT_ROUND_TRIP | OPT_INCLUDES,
                     include_dir=tree.path("conf"))
    document["x"]["shared"] = 2
    shared = os.path.realpath(tree.path("conf/base/shared.yaml"))
    assert (document.save(), open(shared).read()) == ([shared], "shared: 2\n")


def test_a_fifo_is_refused_without_being_opened(tree):
    fifo = tree.path("conf/pipe.yaml")
    os.mkfifo(fifo)
    # A writer waits in open() until a reader opens the FIFO; a load that
    # opened it would let the writer through.
    writer = threading.Thread(target=lambda: open(fifo, "wb").close())
    writer.start()
    try:
        time.sleep(0.2)
        with pytest.raises(NOT_FOUND, match="not a regular file"):
            loads("!include pipe.yaml", option=OPT_INCLUDES, include_dir=tree.path("conf"))
        writer.join(0.2)
        assert writer.is_alive()
    finally:
        os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        writer.join()


def test_a_directory_is_no_file(tree):
    with pytest.raises(NOT_FOUND, match="Is a directory"):
        loads("!include base", option=OPT_INCLUDES, include_dir=tree.path("conf"))


def plant(path, target):
    """path replaced by a link to target, or removed when target is None."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    else:
        os.unlink(path)
    if target is not None:
        os.symlink(target, path)


OUT = "resolves outside the configured include directory"
LOOP = "does not resolve inside the configured include directory: too many levels of symbolic links"


# Write-back walks the include directory as reads do: whatever was planted
# since the load is judged afresh, and what leads outside or loops refuses
# the write before any file is written.
@pytest.mark.parametrize("planted, target, lands", [
    ("conf/w/a.yaml", "{outside}/secret.yaml", OUT),
    ("conf/w/a.yaml", "../../outside/secret.yaml", OUT),
    ("conf/w", "{outside}/w", OUT),
    ("conf/w", "../outside/w", OUT),
    ("conf/w/a.yaml", "a.yaml", LOOP),
    ("conf/w", "w", LOOP),
    ("conf/w/a.yaml", "../base/other.yaml", "conf/base/other.yaml"),
    ("conf/w", "base", "conf/base/a.yaml"),
    ("conf/w/a.yaml", "new.yaml", "conf/w/new.yaml"),
    ("conf/w/a.yaml", None, "conf/w/a.yaml"),
])
@pytest.mark.parametrize("write", ["save", "dump_includes"])
def test_write_back_walks_the_include_directory_as_reads_do(tree, write, planted, target, lands):
    tree.file("conf/w/a.yaml", "k: 1\n")
    tree.file("conf/base/other.yaml", "k: 0\n")
    tree.file("outside/w/a.yaml", "password: hunter2\n")
    document = loads("b: !include base/shared.yaml\na: !include w/a.yaml\n", option=OPT_ROUND_TRIP | OPT_INCLUDES,
                     include_dir=tree.path("conf"))
    document["b"]["shared"] = 2
    document["a"]["k"] = 2
    plant(tree.path(planted), target and target.format(outside=tree.path("outside")))
    outside = tree_bytes(tree.path("outside"))
    run = document.save if write == "save" else lambda: dump_includes(document)
    if lands in (OUT, LOOP):
        with pytest.raises(CONFINEMENT, match=f"^'{re.escape(tree.path('conf/w/a.yaml'))}' {re.escape(lands)}"):
            run()
        assert open(tree.path("conf/base/shared.yaml")).read() == "shared: 1\n"
    else:
        run()
        assert open(tree.path(lands)).read() == "k: 2\n"
        assert open(tree.path("conf/base/shared.yaml")).read() == "shared: 2\n"
    assert tree_bytes(tree.path("outside")) == outside
    assert target is None or os.path.islink(tree.path(planted))


def swap_for_link(path, target):
    os.rename(path, path + ".old")
    os.symlink(target, path)


def swap_for_directory(path, target):
    os.rename(path, path + ".old")
    shutil.copytree(target, path)


# Write-back starts from the directory the load read, not from its name:
# the include directory, or one of its ancestors, swapped since the load
# for a link or another directory is never written through. The files go
# to the directory read, under whatever name it has now.
@pytest.mark.parametrize("swap, swapped", [
    (swap_for_link, "app"),
    (swap_for_link, "app/conf"),
    (swap_for_directory, "app/conf"),
])
@pytest.mark.parametrize("write", [
    lambda tree, document: document.save(),
    lambda tree, document: document.save(tree.path("root.yaml")),
    lambda tree, document: dump_includes(document),
], ids=["save", "save(path)", "dump_includes"])
def test_write_back_starts_from_the_directory_the_load_read(tmp_path, write, swap, swapped):
    tree = Tree(tmp_path)
    for where in ("app", "evil"):
        tree.file(f"{where}/conf/sub.yaml", "x: 1\n" if where == "app" else "precious: 1\n")
    document = loads("inc: !include sub.yaml\n", option=OPT_ROUND_TRIP | OPT_INCLUDES,
                     include_dir=tree.path("app/conf"))
    document.set_origin(tree.path("root.yaml"))
    document["inc"]["x"] = 99
    swap(tree.path(swapped), tree.path(swapped.replace("app", "evil")))
    evil = tree_bytes(tree.path("evil"))
    write(tree, document)
    assert tree_bytes(tree.path("evil")) == evil
    read = tree.path(swapped + ".old") + ("/conf" if swapped == "app" else "")
    assert open(os.path.join(read, "sub.yaml")).read() == "x: 99\n"
    if swap is swap_for_directory:
        assert open(tree.path("app/conf/sub.yaml")).read() == "precious: 1\n"
