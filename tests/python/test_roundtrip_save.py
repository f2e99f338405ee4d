"""save, dump_includes and dump_includes_map on a tree of real files. The
edits come from the 1.1-to-1.2 upgrade, which marks every scalar it
rewrites, and from item assignment."""

import logging
import os
import re
import stat

import pytest

import quendrile
from quendrile import OPT_INCLUDES, OPT_ROUND_TRIP, OPT_SECRETS, OPT_UPGRADE_1_1, OPT_YAML_1_1_WARN

from directive_tree import Tree

ROOT = "name: app  # the root\ndb: !include db.yaml\nplain: !include plain.yaml\n"
DB = "host: localhost  # db host\nenabled: yes\n"
PLAIN = "x: 1\n"


@pytest.fixture
def tree(tmp_path):
    tree = Tree(tmp_path / "conf")
    tree.file("db.yaml", DB)
    tree.file("plain.yaml", PLAIN)
    tree.file("root.yaml", ROOT)
    os.chmod(tree.path("db.yaml"), 0o600)
    return tree


def load(tree, text=ROOT, option=OPT_UPGRADE_1_1):
    return quendrile.loads(text, option=OPT_ROUND_TRIP | OPT_INCLUDES | option, include_dir=tree.path(),
                           root_path=tree.path("root.yaml"))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def listing(tree):
    return sorted(os.listdir(tree.path()))


def test_unchanged_document_writes_nothing_or_a_copy(tree, tmp_path):
    document = load(tree, option=0)
    assert document.save() == []
    target = str(tmp_path / "copy.yaml")
    assert document.save(target) == [target]
    assert read(target) == ROOT
    assert load(tree, "a: 1\n", option=0).save() == []


def test_edit_inside_an_include_rewrites_only_that_file_keeping_its_mode(tree):
    document = load(tree)
    assert document.save() == [tree.path("db.yaml")]
    assert read(tree.path("db.yaml")) == "host: localhost  # db host\nenabled: true\n"
    assert stat.S_IMODE(os.stat(tree.path("db.yaml")).st_mode) == 0o600
    assert read(tree.path("root.yaml")) == ROOT and read(tree.path("plain.yaml")) == PLAIN
    assert listing(tree) == ["db.yaml", "plain.yaml", "root.yaml"]
    # save changes nothing in the document: a second save writes again
    assert document.save() == [tree.path("db.yaml")]


def test_root_edit_needs_a_path_before_any_include_is_written(tree, tmp_path):
    text = ROOT + "debug: off\n"
    document = load(tree, text)
    with pytest.raises(ValueError, match=r"save\(\) needs a path: this document has no origin \(see set_origin\)"):
        document.save()
    assert read(tree.path("db.yaml")) == DB
    document.set_origin(tree.path("root.yaml"))
    assert document.save() == [tree.path("db.yaml"), tree.path("root.yaml")]
    assert read(tree.path("root.yaml")) == "%YAML 1.2\n---\n" + ROOT + "debug: false\n"
    target = tmp_path / "elsewhere.yaml"
    assert document.save(target) == [tree.path("db.yaml"), str(target)]
    assert document.origin == tree.path("root.yaml")


@pytest.mark.parametrize("target, reason", [
    ("", "Is a directory (os error 21)"),
    ("missing/root.yaml", "No such file or directory (os error 2)"),
    ("x\0y.yaml", "file name contained an unexpected NUL byte"),
])
def test_failed_root_write_leaves_no_temporary_file(tree, target, reason):
    document = load(tree, option=0)
    path = tree.path(target) if target else tree.path()
    # the whole path, a NUL byte escaped
    shown = path.replace("\0", "\\u{0}")
    with pytest.raises(OSError, match=f"^cannot write {re.escape(shown)}: {re.escape(reason)}$"):
        document.save(path)
    assert listing(tree) == ["db.yaml", "plain.yaml", "root.yaml"]
    assert os.listdir(os.path.dirname(tree.path())) == ["conf"]


def test_edit_of_an_include_that_held_several_documents_is_refused_before_writing(tree):
    tree.file("multi.yaml", "on: off\n---\nsecond: 2\n")
    document = load(tree, ROOT + "multi: !include multi.yaml\n")
    with pytest.raises(ValueError, match="holds several documents and only the first was included"):
        document.save()
    with pytest.raises(ValueError, match="holds several documents"):
        quendrile.dump_includes_map(document)
    assert read(tree.path("db.yaml")) == DB
    assert read(tree.path("multi.yaml")) == "on: off\n---\nsecond: 2\n"


def test_values_of_secrets_are_upgraded_without_becoming_edits(tree):
    tree.file("secrets.yaml", "flag: yes\n")
    document = load(tree, "flag: !secret flag\n", option=OPT_UPGRADE_1_1 | OPT_SECRETS)
    assert document.to_dict() == {"flag": True}
    assert document.save() == []
    assert "hunter" not in document.to_yaml().decode()


def test_dump_includes_map_and_dump_includes(tree):
    document = load(tree)
    assert quendrile.dump_includes_map(document) == {
        tree.path("db.yaml"): b"host: localhost  # db host\nenabled: true\n",
        tree.path("plain.yaml"): PLAIN.encode(),
    }
    assert quendrile.dump_includes(document, include_dir=tree.path()) is None
    assert read(tree.path("db.yaml")) == "host: localhost  # db host\nenabled: true\n"
    assert stat.S_IMODE(os.stat(tree.path("db.yaml")).st_mode) == 0o600
    assert listing(tree) == ["db.yaml", "plain.yaml", "root.yaml"]


def test_same_file_included_twice(tree):
    unchanged = load(tree, "a: !include plain.yaml\nb: !include plain.yaml\n", option=0)
    assert quendrile.dump_includes_map(unchanged) == {tree.path("plain.yaml"): PLAIN.encode()}
    # both copies upgraded alike: one text
    both = load(tree, "a: !include db.yaml\nb: !include db.yaml\n")
    assert both.save() == [tree.path("db.yaml")]


def test_write_back_functions_refuse_what_is_not_theirs(tree):
    with pytest.raises(ValueError, match="document was not loaded with OPT_INCLUDES; nothing to write back"):
        quendrile.dump_includes_map(quendrile.loads("a: 1\n", option=OPT_ROUND_TRIP))
    with pytest.raises(ValueError, match="nothing to write back"):
        quendrile.dump_includes(quendrile.loads("a: 1\n", option=OPT_ROUND_TRIP))
    with pytest.raises(TypeError, match="QuendrileDocument"):
        quendrile.dump_includes_map({"a": 1})
    with pytest.raises(TypeError):
        load(tree).save(3)


def test_assignment_inside_an_include_is_saved_to_that_file(tree):
    document = load(tree, option=0)
    assert document.node["db"]["host"].file == tree.path("db.yaml")
    document["db"]["host"] = "db.example.com"
    assert document.save() == [tree.path("db.yaml")]
    assert read(tree.path("db.yaml")) == "host: db.example.com  # db host\nenabled: yes\n"
    assert read(tree.path("root.yaml")) == ROOT


# A value assigned over an !include stands where the directive stood in the
# file that holds it; an empty included file has no text of its own.
@pytest.mark.parametrize("text, path, value, expected", [
    ("k: !include empty.yaml\nz: 2\n", ["k"], "s", "k: s\nz: 2\n"),
    ("- 1\n- !include empty.yaml\n", [1], 7, "- 1\n- 7\n"),
    ("k: !include plain.yaml\nz: 2\n", ["k"], "s", "k: s\nz: 2\n"),
])
def test_assignment_over_an_include_takes_the_directive_place(tree, text, path, value, expected):
    tree.file("empty.yaml", "")
    tree.file("root.yaml", text)
    document = load(tree, text, option=0)
    document.set_origin(tree.path("root.yaml"))
    *parents, last = path
    target = document
    for step in parents:
        target = target[step]
    target[last] = value
    assert document.save() == [tree.path("root.yaml")]
    assert read(tree.path("root.yaml")) == expected
    assert load(tree, expected, option=0).to_dict() == document.to_dict()


def test_aliases_never_cross_files(tree):
    text = "base: &b {k: 1}\ndb: !include db.yaml\nplain: !include plain.yaml\n"
    document = load(tree, text, option=0)
    # an alias inside an included file cannot name an anchor of the root file
    with pytest.raises(ValueError, match="an alias cannot refer to anchor '&b' in another file"):
        document.node["db"]["host"].make_alias("b")
    # the include boundary itself becomes an alias written in the root file;
    # the included file keeps its text
    document.node["plain"].make_alias("b")
    assert document.save(tree.path("root.yaml")) == [tree.path("root.yaml")]
    assert read(tree.path("plain.yaml")) == PLAIN
    assert quendrile.loads(read(tree.path("root.yaml")), option=OPT_INCLUDES, include_dir=tree.path()) == {
        "base": {"k": 1}, "db": {"host": "localhost", "enabled": "yes"}, "plain": {"k": 1}}


# A file that holds nothing but a directive keeps that text: an edit of the
# value goes to the file at the end of the chain, or is refused where no file
# holds the value.
CHAINS = {
    "link.yaml": "# nothing but a directive\n!include value.yaml\n",
    "value.yaml": "k: v\n",
    "anchored.yaml": "&x !include sub/link.yaml\n",
    "sub/link.yaml": "!include value.yaml\n",
    "sub/value.yaml": "k: v\n",
}


@pytest.mark.parametrize("chain", [["link.yaml", "value.yaml"], ["anchored.yaml", "sub/link.yaml", "sub/value.yaml"]])
def test_a_file_holding_only_an_include_keeps_it(tree, chain):
    for name, text in CHAINS.items():
        tree.file(name, text)
    text = f"a: !include {chain[0]}\n"
    stored = {tree.path(name): CHAINS[name].encode() for name in chain}
    document = load(tree, text, option=0)
    assert quendrile.dump_includes_map(document) == stored
    document["a"]["k"] = "w"
    value = tree.path(chain[-1])
    assert quendrile.dump_includes_map(document) == {**stored, value: b"k: w\n"}
    assert document.save() == [value]
    assert {tree.path(name): read(tree.path(name)).encode() for name in chain} == {**stored, value: b"k: w\n"}
    assert load(tree, text, option=0).to_dict() == {"a": {"k": "w"}}


def test_a_file_holding_only_a_directive_whose_value_no_file_holds(tree, caplog):
    tree.file("secret.yaml", "!secret pw\n")
    tree.file("secrets.yaml", "pw: yes\n")
    tree.file("listing.yaml", "!include_dir_list parts\n")
    tree.file("parts/p.yaml", "k: v\n")
    text = "s: &s !include secret.yaml\nl: !include listing.yaml\nc: *s\n"
    # the upgrade rewrites the secret's value for reading, never for writing,
    # and no warning quotes it
    with caplog.at_level(logging.WARNING, logger="quendrile"):
        document = load(tree, text, option=OPT_UPGRADE_1_1 | OPT_SECRETS | OPT_YAML_1_1_WARN)
    assert not any("yes" in record.getMessage() for record in caplog.records)
    assert document.to_dict() == {"s": True, "l": [{"k": "v"}], "c": True}
    assert document.save() == []
    assert quendrile.dump_includes_map(document)[tree.path("secret.yaml")] == b"!secret pw\n"
    with pytest.raises(ValueError, match="^cannot assign over !secret pw: "):
        document["s"] = False
    # a detached copy stays the directive
    document.node["c"].detach()
    assert document.to_yaml() == b"%YAML 1.2\n---\n" + text.replace("*s", "!include secret.yaml").encode()
    document["l"][0]["k"] = "w"
    with pytest.raises(ValueError, match="cannot save an edit below !include_dir_list parts"):
        document.save()
    assert read(tree.path("listing.yaml")) == "!include_dir_list parts\n"
    assert read(tree.path("parts/p.yaml")) == "k: v\n"


# A directive whose value no file holds is written as itself in the file that
# holds it: a comment set on its node goes there, the directive unchanged and
# no secret value in it.
@pytest.mark.parametrize("text, steps, holder", [
    ("p: !secret pw\nq: 1\n", ["p"], "root.yaml"),
    ("!secret pw\n", [], "root.yaml"),
    ("s: !include sub.yaml\n", ["s", "p"], "sub.yaml"),
])
def test_a_comment_on_a_secret_is_written_in_the_file_that_holds_it(tree, text, steps, holder):
    tree.file("secrets.yaml", "pw: hunter2\n")
    tree.file("sub.yaml", "p: !secret pw\nq: 1\n")
    tree.file("root.yaml", text)
    document = load(tree, text, option=OPT_SECRETS)
    document.set_origin(tree.path("root.yaml"))
    node = document.node
    for step in steps:
        node = node[step]
    node.comment = "rotated monthly"
    expected = read(tree.path(holder)).replace("!secret pw", "!secret pw # rotated monthly")
    assert document.save() == [tree.path(holder)]
    assert read(tree.path(holder)) == expected
    assert b"hunter2" not in b"".join(quendrile.dump_includes_map(document).values())


# What lies below such a directive is its value, which no file holds.
@pytest.mark.parametrize("text, edit, refusing", [
    ("m: !secret map\n", lambda document: document["m"].__delitem__("a"), "!secret map"),
    ("l: !include_dir_list parts\n", lambda document: setattr(document.node["l"][0]["p"], "comment", "c"),
     "!include_dir_list parts"),
])
def test_edits_of_a_value_no_file_holds_are_refused(tree, text, edit, refusing):
    tree.file("secrets.yaml", "map: {a: 1}\npw: hunter2\n")
    tree.file("parts/p.yaml", "p: !secret pw\n")
    document = load(tree, text, option=OPT_SECRETS)
    edit(document)
    with pytest.raises(ValueError, match=f"^cannot save an edit below {refusing}: "):
        document.save(tree.path("root.yaml"))
    assert read(tree.path("root.yaml")) == ROOT and read(tree.path("parts/p.yaml")) == "p: !secret pw\n"
