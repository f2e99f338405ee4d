"""What write-back must never do: write the root text over a file it read,
produce text its own loader refuses, replace a symbolic link, drop a
comment, leave temporary files behind for good, or take an anchor name
YAML 1.2 forbids. Every refusal leaves the document and the files as they
were."""

import gc
import os
import subprocess
import sys

import pytest

import quendrile
from quendrile import OPT_ANNOTATED, OPT_ENV_VAR, OPT_INCLUDES, OPT_ROUND_TRIP, OPT_SECRETS

from directive_tree import Tree

ROOT = "name: app\ndb: !include db.yaml\npassword: !secret pw\n"
DB = "host: localhost\nport: 5432\n"
BASE = "base: &b\n  k: 1\n"


@pytest.fixture
def tree(tmp_path):
    tree = Tree(tmp_path / "conf")
    tree.file("root.yaml", ROOT)
    tree.file("db.yaml", DB)
    tree.file("secrets.yaml", "pw: hunter2\n")
    tree.link("db-link.yaml", "db.yaml")
    os.link(tree.path("db.yaml"), tree.path("db-hard.yaml"))
    return tree


def load_tree(tree, text=ROOT):
    return quendrile.loads(text, option=OPT_ROUND_TRIP | OPT_INCLUDES | OPT_SECRETS, include_dir=tree.path(),
                           root_path=tree.path("root.yaml"))


def nested(levels):
    value = 1
    for _ in range(levels):
        value = [value]
    return value


def files_below(root):
    """Every entry below root: a link's target, a file's bytes."""
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            if os.path.islink(path):
                found[path] = ("link", os.readlink(path))
            else:
                with open(path, "rb") as f:
                    found[path] = ("file", f.read())
    return found


def save_to(relative):
    return lambda tree, doc: doc.save(tree.path(relative))


def save_to_origin(relative):
    def action(tree, doc):
        doc.set_origin(tree.path(relative))
        doc.save()
    return action


def assign_in_db(levels):
    def action(tree, doc):
        doc["db"]["port"] = nested(levels)
    return action


INCLUDED = "save() cannot write the root text over a file the document includes: {}"
TOO_DEEP = "this edit would nest the document {} levels deep, past the 1000 levels a load reads"

REFUSALS = [
    # the root text over a file the load read: by its name, another
    # spelling, a link to it, a hard link, through origin, the secrets file
    ("include by name", save_to("db.yaml"), INCLUDED.format("{db}")),
    ("include spelled otherwise", save_to("./sub/../db.yaml"), INCLUDED.format("{db}")),
    ("link to an include", save_to("db-link.yaml"), INCLUDED.format("{db}")),
    ("hard link of an include", save_to("db-hard.yaml"), INCLUDED.format("{db}")),
    ("include as origin", save_to_origin("db.yaml"), INCLUDED.format("{db}")),
    ("secrets file", save_to("secrets.yaml"), INCLUDED.format("{secrets}")),
    # a value too deep for the file it lands in: the included file's root
    # counts as depth 1 there, so port's value starts at depth 2
    ("assignment in an include", assign_in_db(999), TOO_DEEP.format(1001)),
    ("new key in the root", lambda tree, doc: doc.__setitem__("new", nested(999)), TOO_DEEP.format(1001)),
    ("node value", lambda tree, doc: setattr(doc.node["name"], "value", nested(999)), TOO_DEEP.format(1001)),
]


@pytest.mark.parametrize("action, message", [case[1:] for case in REFUSALS], ids=[case[0] for case in REFUSALS])
def test_refusals_change_nothing(tree, action, message):
    os.makedirs(tree.path("sub"))
    doc = load_tree(tree)
    doc["name"] = "changed"
    before = (doc.to_yaml(), doc.to_dict(), files_below(tree.path()))
    expected = message.format(db=tree.path("db.yaml"), secrets=tree.path("secrets.yaml"))
    with pytest.raises(ValueError) as caught:
        action(tree, doc)
    assert str(caught.value) == expected
    assert (doc.to_yaml(), doc.to_dict(), files_below(tree.path())) == before


def test_depth_is_counted_in_the_file_that_holds_the_value(tree):
    doc = load_tree(tree)
    # 998 lists and their item reach depth 1000 in db.yaml
    doc["db"]["port"] = nested(998)
    assert doc.save() == [tree.path("db.yaml")]
    reread = quendrile.loads(open(tree.path("db.yaml"), encoding="utf-8").read())["port"]
    for _ in range(998):
        (reread,) = reread
    assert reread == 1


@pytest.mark.parametrize("edit, deepest", [
    (lambda doc, value: doc.__setitem__("deep", value), 998),
    (lambda doc, value: doc["base"].__setitem__("k", value), 997),
    (lambda doc, value: setattr(doc.node["base"]["k"], "value", value), 997),
])
def test_deepest_accepted_edit_loads_again(edit, deepest):
    doc = quendrile.loads(BASE, option=OPT_ROUND_TRIP)
    edit(doc, nested(deepest))
    text = doc.to_yaml()
    quendrile.loads(text)
    with pytest.raises(ValueError) as caught:
        edit(doc, nested(deepest + 1))
    assert str(caught.value) == TOO_DEEP.format(1001)
    assert doc.to_yaml() == text


def test_detach_of_a_deep_anchor_is_refused_where_it_would_nest_too_deep():
    text = "a: &deep " + "[" * 998 + "1" + "]" * 998 + "\nb: *deep\nc: [*deep]\n"
    doc = quendrile.loads(text, option=OPT_ROUND_TRIP)
    # in place of b the copy reaches depth 1000; inside c's list, 1001
    doc.node["b"].detach()
    assert doc.node["b"].is_alias is False
    before = doc.to_yaml()
    with pytest.raises(ValueError) as caught:
        doc.node["c"][0].detach()
    assert str(caught.value) == TOO_DEEP.format(1001)
    assert doc.node["c"][0].is_alias and doc.to_yaml() == before
    quendrile.loads(before)


def ten_fold(levels):
    """Anchors a0 to a<levels>: a0 a list of ten x, each later one a list of
    ten aliases of the one before, so a<n> holds 10**(n + 1) of them."""
    return "a0: &a0 [" + ", ".join(["x"] * 10) + "]\n" + "".join(
        f"a{i}: &a{i} [" + ", ".join([f"*a{i - 1}"] * 10) + "]\n" for i in range(1, levels + 1))


def nested_aliases(depth):
    """Anchors n0 to n<depth>, each a list holding an alias of the one before."""
    return "n0: &n0 x\n" + "".join(f"n{i}: &n{i} [*n{i - 1}]\n" for i in range(1, depth + 1))


# text whose alias b is detached -> the x leaves the written text then holds
WHOLE_DETACHES = {
    # past the million nodes a detached copy once stopped at
    "an anchor of 1,111,111 nodes": (ten_fold(5) + "b: *a5\n", 10 + 10**6),
    # past the hundred aliases it once followed inside one another
    "aliases nested 150 deep": (nested_aliases(150) + "b: *n150\n", 2),
}


@pytest.mark.parametrize("text, leaves", WHOLE_DETACHES.values(), ids=WHOLE_DETACHES.keys())
def test_a_detached_copy_is_whole(text, leaves):
    doc = quendrile.loads(text, option=OPT_ROUND_TRIP)
    doc.node["b"].detach()
    written = doc.to_yaml()
    assert b"null" not in written and written.count(b"x") == leaves


BUDGET = ("the copy would expand to more than the 10000000 nodes or 268435456 bytes of text a load may expand "
          "aliases to (possible alias bomb)")


def test_a_detach_past_the_load_budget_changes_nothing():
    # 111,111,111 nodes: measured, never copied
    text = ten_fold(7) + "b: *a7\n"
    doc = quendrile.loads(text, option=OPT_ROUND_TRIP)
    with pytest.raises(ValueError) as caught:
        doc.node["b"].detach()
    assert str(caught.value) == f"cannot detach *a7: {BUDGET}"
    assert doc.node["b"].is_alias and doc.to_yaml() == text.encode()


def run_capped(gib, setup, edits, after, stdin):
    """Runs `setup`, then each edit, printing "copied" or the ValueError it
    raised, then `after`, in a new interpreter under an address-space cap
    of `gib` GiB, so that a copy made before it is measured fails there at
    once instead of taking the machine's memory (a sanitizer build reserves
    more address space than that for itself)."""
    script = f"""
import os, resource, sys
if "libasan" not in os.environ.get("LD_PRELOAD", ""):
    resource.setrlimit(resource.RLIMIT_AS, ({gib} << 30, {gib} << 30))
import quendrile
other = quendrile.loads("c: 0\\n", option=quendrile.OPT_ROUND_TRIP)
{setup}
edits = [{", ".join(f"lambda: {edit}" for edit in edits)}]
for edit in edits:
    try:
        edit()
        print("copied")
    except ValueError as error:
        print(error)
{after}
"""
    return subprocess.run([sys.executable, "-c", script], input=stdin, capture_output=True, text=True, timeout=120)


def test_a_handle_copy_past_the_load_budget_changes_nothing():
    # a7: 111,111,111 nodes; t: 130 aliases of a text of 1 MiB, so two copies
    # of it pass the 256 MiB of text together, not alone
    texts = "s: &s " + "x" * 2**20 + "\nt: [" + ", ".join(["*s"] * 130) + "]\n"
    ran = run_capped(
        1,
        'sources = sys.stdin.read().split("\\0")\n'
        "bomb, texts = (quendrile.loads(text, option=quendrile.OPT_ROUND_TRIP) for text in sources)",
        [
            'bomb.__setitem__("copy", bomb["a7"])',
            'bomb["a0"].__setitem__(0, bomb.node["a7"])',
            'other.__setitem__("c", bomb["a7"])',
            'setattr(other.node["c"], "value", {"k": [bomb["a7"]]})',
            'texts.__setitem__("copy", [texts["t"], texts["t"]])',
        ],
        "print([document.to_yaml() == text.encode() for document, text in zip((bomb, texts), sources)],\n"
        '      other.to_yaml() == b"c: 0\\n")',
        ten_fold(7) + "\0" + texts,
    )
    assert ran.stderr == ""
    assert ran.stdout.splitlines() == [
        f"cannot assign a copy of this view: {BUDGET}",
        f"cannot assign a copy of this node: {BUDGET}",
        f"cannot assign a copy of this view: {BUDGET}",
        f"cannot assign a copy of this view: {BUDGET}",
        f"cannot assign a copy of this view: {BUDGET}",
        "[True, True] True",
    ]


def test_a_plain_value_past_the_load_budget_changes_nothing():
    # A plain value that holds one object many times (to_dict() of an alias
    # bomb shares one list per anchor) is built once per time it is held, so
    # its conversion counts what it builds; 2 GiB leaves room for the ten
    # million nodes it may build before it is refused.
    ran = run_capped(
        2,
        'bomb = quendrile.loads(sys.stdin.read(), option=quendrile.OPT_ROUND_TRIP)\ntext = "x" * 2**20',
        ['other.__setitem__("c", bomb["a7"].to_dict())', 'setattr(other.node["c"], "value", {"k": [text] * 300})'],
        'print(other.to_yaml() == b"c: 0\\n")',
        ten_fold(7),
    )
    assert ran.stderr == ""
    assert ran.stdout.splitlines() == [f"cannot assign this value: {BUDGET}"] * 2 + ["True"]


# -- symbolic links and temporary files -------------------------------------


def test_save_through_a_link_writes_the_file_it_leads_to(tmp_path):
    tree = Tree(tmp_path)
    real = tree.file("real/app.yaml", "a: 1\n")
    os.chmod(real, 0o640)
    tree.link("links/app.yaml", "../real/app.yaml")
    tree.link("chain.yaml", "links/app.yaml")
    doc = quendrile.loads("a: 1\n", option=OPT_ROUND_TRIP)
    doc["a"] = 2
    for link in ("links/app.yaml", "chain.yaml"):
        assert doc.save(tree.path(link)) == [tree.path(link)]
    assert files_below(tree.path()) == {
        real: ("file", b"a: 2\n"),
        tree.path("links/app.yaml"): ("link", "../real/app.yaml"),
        tree.path("chain.yaml"): ("link", "links/app.yaml"),
    }
    assert os.stat(real).st_mode & 0o777 == 0o640


def finished_process_id():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def test_save_removes_temporary_files_of_finished_processes_only(tmp_path):
    tree = Tree(tmp_path)
    target = tree.file("app.yaml", "a: 1\n")
    dead = finished_process_id()
    with subprocess.Popen(["sleep", "60"]) as running:
        try:
            stale = [f"app.yaml.quendrile-tmp.{dead}.0", f"app.yaml.quendrile-tmp.{dead}.17"]
            kept = [
                f"app.yaml.quendrile-tmp.{running.pid}.0",  # its write may be in progress
                f"app.yaml.quendrile-tmp.{os.getpid()}.999999",
                f"app.yaml.quendrile-tmp.{dead}.1.bak",
                f"app.yaml.quendrile-tmp.0{dead}.1",
                f"other.yaml.quendrile-tmp.{dead}.1",
            ]
            for name in stale + kept:
                tree.file(name, "left over\n")
            doc = quendrile.loads("a: 2\n", option=OPT_ROUND_TRIP)
            assert doc.save(target) == [target]
            assert sorted(os.listdir(tree.path())) == sorted(["app.yaml"] + kept)
        finally:
            running.kill()


# -- comments through every handle ------------------------------------------


@pytest.mark.parametrize("text, set_comment, expected", [
    # a key reached through document.anchors
    ("&k a: 1\nb: 2\n", lambda doc: setattr(doc.anchors["k"], "comment", "key"), "? &k a # key\n: 1\nb: 2\n"),
    ("x: 1\n&k a:\n  y: 2\n", lambda doc: setattr(doc.anchors["k"], "comment", "key"),
     "x: 1\n? &k a # key\n:\n  y: 2\n"),
    ("- &k a: 1 # value\n", lambda doc: setattr(doc.anchors["k"], "comment", "key"),
     "- ? &k a # key\n  : 1 # value\n"),
    ("f: {&k a: 1, b: 2}\n", lambda doc: setattr(doc.anchors["k"], "comment", "key"),
     "f: {\n    ? &k a # key\n    : 1,\n    b: 2\n  }\n"),
    ("f: {&k a: 1 # value\n  }\n", lambda doc: setattr(doc.anchors["k"], "comment", "key"),
     "f: {\n    ? &k a # key\n    : 1 # value\n  }\n"),
    ("x: 1\n&k a: 1\n", lambda doc: setattr(doc.anchors["k"], "comment_before", "above"),
     "x: 1\n# above\n&k a: 1\n"),
    # a value reached through anchors, and an alias through aliases
    ("a: &v 1\nb: *v\n", lambda doc: setattr(doc.anchors["v"], "comment", "value"), "a: &v 1 # value\nb: *v\n"),
    ("a: &v 1\nb: *v\n", lambda doc: setattr(doc.anchors["v"].aliases[0], "comment", "alias"),
     "a: &v 1\nb: *v # alias\n"),
])
def test_comments_set_through_any_handle_are_written_and_read_back(text, set_comment, expected):
    doc = quendrile.loads(text, option=OPT_ROUND_TRIP)
    set_comment(doc)
    assert doc.to_yaml().decode() == expected
    again = quendrile.loads(expected, option=OPT_ROUND_TRIP)
    assert again.to_dict() == doc.to_dict()
    # the comment is where the handle reads it, so the same edit gives the
    # same text
    set_comment(again)
    assert again.to_yaml().decode() == expected


def test_explicit_key_keeps_its_own_comment():
    doc = quendrile.loads("? &k a # on the key\n: 1 # on the value\n", option=OPT_ROUND_TRIP)
    assert (doc.anchors["k"].comment, doc.node["a"].comment) == ("on the key", "on the value")


# -- byte order marks in anchor names ---------------------------------------


ROADS = [
    ("plain", {"option": 0}),
    ("annotated", {"option": OPT_ANNOTATED}),
    ("round trip", {"option": OPT_ROUND_TRIP}),
    ("includes", {"option": OPT_INCLUDES, "include_dir": "."}),
    ("secrets and variables", {"option": OPT_SECRETS | OPT_ENV_VAR, "include_dir": "."}),
]


@pytest.mark.parametrize("arguments", [road[1] for road in ROADS], ids=[road[0] for road in ROADS])
@pytest.mark.parametrize("text, message", [
    ("a: &\ufeff 1\n", "disallowed character U+FEFF (byte order mark) in an anchor name at line 1, column 5"),
    ("a: &x\ufeffy 1\n", "disallowed character U+FEFF (byte order mark) in an anchor name at line 1, column 6"),
    ("- [&é\ufeff 1]\n", "disallowed character U+FEFF (byte order mark) in an anchor name at line 1, column 6"),
    ("a: &x 1\nb: *x\ufeff\n", "disallowed character U+FEFF (byte order mark) in an alias name at line 2, column 6"),
])
def test_byte_order_mark_in_an_anchor_name_is_a_parse_error_on_every_road(arguments, text, message):
    with pytest.raises(quendrile.QuendrileParseError) as caught:
        quendrile.loads(text, **arguments)
    assert str(caught.value) == message


def test_byte_order_mark_at_the_start_of_the_text_is_still_no_anchor_character():
    assert quendrile.loads("\ufeffa: &x 1\nb: *x\n") == {"a": 1, "b": 1}


def test_anchor_name_with_a_byte_order_mark_is_refused():
    doc = quendrile.loads("a: 1\n", option=OPT_ROUND_TRIP)
    with pytest.raises(ValueError) as caught:
        doc.node["a"].anchor = "x\ufeffy"
    assert str(caught.value) == 'invalid anchor name "x\\u{feff}y": cannot contain the byte order mark U+FEFF'
    assert doc.node["a"].anchor is None and doc.to_yaml() == b"a: 1\n"


def drop_anchor(document):
    document.node.anchor = None


def delete_first(document):
    del document[next(iter(document.to_dict()))]


# A plain key or item that begins with U+FEFF after indentation is content;
# written at the start of a document it would read as a byte order mark, so
# it is quoted there, as a new value holding U+FEFF is.
@pytest.mark.parametrize("text, edit, expected", [
    ("&a\n \ufeffk: 1\n", drop_anchor, '"\ufeffk": 1\n'),
    ("&a\n \ufeff- debug:\n", drop_anchor, '"\ufeff- debug":\n'),
    ("&a\n \ufeff- debug:\n b: 2\n", drop_anchor, '"\ufeff- debug":\nb: 2\n'),
    ("&a\n - \ufeffx\n", drop_anchor, "- \ufeffx\n"),
    ("a: 1\n\ufeffk: 2\n", delete_first, '"\ufeffk": 2\n'),
    ("a: 1\n\ufeffk: 2\nz: 3\n", lambda document: document.__delitem__("z"), "a: 1\n\ufeffk: 2\n"),
])
def test_content_led_by_a_byte_order_mark_is_not_written_as_one(text, edit, expected):
    document = quendrile.loads(text, option=OPT_ROUND_TRIP)
    edit(document)
    written = document.to_yaml()
    assert written == expected.encode()
    assert quendrile.loads(written) == document.to_dict()


def renamed_tree(tmp_path):
    """The fixture's files in app/conf, loaded, then app renamed to app.old."""
    tree = Tree(tmp_path / "app" / "conf")
    tree.file("db.yaml", DB)
    tree.file("secrets.yaml", "pw: hunter2\n")
    doc = load_tree(tree)
    os.rename(tmp_path / "app", tmp_path / "app.old")
    return tree, doc


# The root text over a file the load read, after the include directory was
# renamed: that file is where write-back now finds it. (edit, the target
# below app.old/conf, the file the message names)
RENAMED_TARGETS = [
    ("root", "db.yaml", "db.yaml"),
    ("include", "db.yaml", "db.yaml"),
    ("root", "secrets.yaml", "secrets.yaml"),
    ("include", "link-to-db.yaml", "db.yaml"),
]


@pytest.mark.parametrize("edit, target, named", RENAMED_TARGETS)
def test_save_never_writes_the_root_over_a_file_read_once_its_directory_was_renamed(tmp_path, edit, target, named):
    tree, doc = renamed_tree(tmp_path)
    moved = tmp_path / "app.old" / "conf"
    os.symlink("db.yaml", moved / "link-to-db.yaml")
    if edit == "root":
        doc["name"] = "changed"
    else:
        doc["db"]["port"] = 1
    before = files_below(tmp_path)
    with pytest.raises(ValueError) as caught:
        doc.save(str(moved / target))
    assert str(caught.value) == INCLUDED.format(tree.path(named))
    assert files_below(tmp_path) == before


def test_write_back_gives_one_entry_one_text_where_the_tree_now_leads(tree):
    # Two files the load read in two directories; one directory is then
    # replaced by a link to the other, so both writes would land on one
    # entry and the first text would be lost.
    tree.file("a/x.yaml", "v: 1\n")
    tree.file("b/x.yaml", "v: 2\n")
    doc = load_tree(tree, "a: !include a/x.yaml\nb: !include b/x.yaml\n")
    doc["a"]["v"] = 10
    doc["b"]["v"] = 20
    os.rename(tree.path("a"), tree.path("a.old"))
    os.symlink("b", tree.path("a"))
    before = files_below(tree.path())
    message = (f"'{tree.path('a/x.yaml')}' is included more than once with conflicting edits; write-back cannot "
               "store two different versions of one file")
    with pytest.raises(ValueError) as caught:
        doc.save()
    assert str(caught.value) == message
    with pytest.raises(quendrile.exceptions.QuendrileIncludeError) as caught:
        quendrile.dump_includes(doc)
    assert str(caught.value) == f"{message} in {tree.path('a/x.yaml')}"
    assert files_below(tree.path()) == before


def kept_descriptor(directory):
    """The number of this process's descriptor open on the directory."""
    found = [int(fd) for fd in os.listdir("/proc/self/fd")
             if os.path.realpath(f"/proc/self/fd/{fd}") == os.path.realpath(directory)]
    assert len(found) == 1
    return found[0]


LOST_DESCRIPTOR = ("cannot write back into '{conf}': the descriptor this document kept of the include directory was "
                   "closed, and its number now names another file in {conf}")

# Every use of the kept descriptor, after the program closed it and opened
# another directory in its number.
DESCRIPTOR_USES = {
    "dump_includes": lambda tree, doc: quendrile.dump_includes(doc),
    "save": lambda tree, doc: doc.save(),
    "save(path)": lambda tree, doc: doc.save(tree.path("copy.yaml")),
}


def edited_document(tree, tmp_path):
    """A document with edits in the root and an include, the number of the
    descriptor it keeps, and another directory to take that number."""
    other = tmp_path / "other"
    other.mkdir()
    doc = load_tree(tree)
    doc["name"] = "changed"
    doc["db"]["port"] = 1
    doc.set_origin(tree.path("root.yaml"))
    return doc, kept_descriptor(tree.path()), other


def test_a_descriptor_the_program_closed_is_never_written_through_nor_closed(tree, tmp_path):
    # A daemon's closerange after fork, then a directory of its own that
    # takes the document's number: write-back refuses, and freeing the
    # document leaves the program's descriptor open.
    doc, number, other = edited_document(tree, tmp_path)
    report = tmp_path / "report"
    before = files_below(tree.path())
    child = os.fork()
    if child == 0:
        try:
            os.closerange(3, 65536)
            while os.open(other, os.O_RDONLY) < number:
                pass
            results = []
            for use in DESCRIPTOR_USES.values():
                try:
                    use(tree, doc)
                    results.append("written")
                except quendrile.exceptions.QuendrileIncludeConfinementError as error:
                    results.append(str(error))
            del doc
            gc.collect()
            results.append(os.path.realpath(f"/proc/self/fd/{number}"))
            with open(report, "w") as out:
                out.write(repr(results))
        finally:
            os._exit(0)
    assert os.waitpid(child, 0)[1] == 0
    lost = LOST_DESCRIPTOR.format(conf=tree.path())
    assert eval(report.read_text()) == [lost] * len(DESCRIPTOR_USES) + [str(other)]
    assert os.listdir(other) == []
    assert files_below(tree.path()) == before


@pytest.mark.parametrize("use", DESCRIPTOR_USES.values(), ids=DESCRIPTOR_USES.keys())
def test_a_descriptor_replaced_under_the_same_number_refuses_every_use(tree, tmp_path, use):
    doc, number, other = edited_document(tree, tmp_path)
    replacement = os.open(other, os.O_RDONLY)
    os.dup2(replacement, number)
    os.close(replacement)
    before = files_below(tree.path())
    try:
        with pytest.raises(quendrile.exceptions.QuendrileIncludeConfinementError) as caught:
            use(tree, doc)
        assert str(caught.value) == LOST_DESCRIPTOR.format(conf=tree.path())
        del doc
        assert os.path.realpath(f"/proc/self/fd/{number}") == str(other)
    finally:
        os.close(number)
    assert os.listdir(other) == []
    assert files_below(tree.path()) == before


# Only a load that read a file besides the root text keeps the include
# directory open: nothing else can be written back through it.
KEPT_DESCRIPTORS = [
    ("k: !env_var HOME\n", OPT_ENV_VAR, 0),
    ("k: !secret pw\n", OPT_SECRETS, 1),
    ("k: 1\n", OPT_SECRETS | OPT_ENV_VAR, 0),
    ("k: 1\n", OPT_INCLUDES, 0),
    ("k: !include db.yaml\n", OPT_INCLUDES, 1),
]


@pytest.mark.parametrize("text, option, kept", KEPT_DESCRIPTORS)
def test_only_a_load_that_read_other_files_keeps_the_include_directory_open(tree, text, option, kept):
    doc = quendrile.loads(text, option=OPT_ROUND_TRIP | option, include_dir=tree.path())
    held = [fd for fd in os.listdir("/proc/self/fd")
            if os.path.realpath(f"/proc/self/fd/{fd}") == os.path.realpath(tree.path())]
    assert len(held) == kept
    del doc
