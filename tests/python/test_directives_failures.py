"""What a load with directives refuses, and how its failures name where they
lie: the file of every line, the alias budget on every road, the limit of
included text."""

import logging
import time

import pytest

from directive_tree import Tree
from quendrile import (
    OPT_ANNOTATED,
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_DUPLICATE_KEYS_WARN,
    OPT_ENV_VAR,
    OPT_INCLUDES,
    OPT_REJECT_COMPLEX_KEYS,
    OPT_ROUND_TRIP,
    OPT_SECRETS,
    OPT_YAML_1_1,
    OPT_YAML_1_1_WARN,
    loads,
)
from quendrile.exceptions import (
    QuendrileComplexKeyError,
    QuendrileDuplicateKeyError,
    QuendrileIncludeError,
    QuendrileParseError,
    QuendrileSecretNotFoundError,
)


@pytest.fixture
def tree(tmp_path):
    return Tree(tmp_path / "conf")


ROADS = {
    "plain": 0,
    "annotated": OPT_ANNOTATED,
    "round trip": OPT_ROUND_TRIP,
    "includes": OPT_INCLUDES,
    "secrets": OPT_SECRETS,
    "environment variables": OPT_ENV_VAR,
}


@pytest.mark.parametrize("option", ROADS.values(), ids=ROADS.keys())
def test_a_parse_error_of_the_text_names_the_root_path_on_every_road(tree, option):
    root = tree.file("main.yaml", "")
    with pytest.raises(QuendrileParseError) as caught:
        loads("a: 1\nb: [\n", option=option, include_dir=tree.path(), root_path=root)
    error = caught.value
    assert str(error) == "unclosed flow collection at end of input at line 3, column 1"
    assert (error.file, error.line, error.column) == (root, 3, 1)


@pytest.mark.parametrize("option", ROADS.values(), ids=ROADS.keys())
@pytest.mark.parametrize("named", [True, False], ids=["root path", "no root path"])
def test_warnings_of_the_text_name_the_root_path_on_every_road(tree, caplog, option, named):
    root = tree.file("main.yaml", "")
    warn = OPT_DUPLICATE_KEYS_WARN | OPT_YAML_1_1 | OPT_YAML_1_1_WARN
    with caplog.at_level(logging.WARNING, logger="quendrile"):
        loads("a: yes\na: 2\n", option=option | warn, include_dir=tree.path(), root_path=root if named else None)
    place = f" (in {root})" if named else ""
    assert sorted(record.getMessage() for record in caplog.records) == [
        f"YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 1, column 4{place}",
        f"duplicate mapping key 'a' at line 2, column 1; keeping the last value{place}",
    ]


def billion_laughs(levels=9):
    lines = ["a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]"]
    lines += [f"a{i}: &a{i} [" + ", ".join([f"*a{i - 1}"] * 10) + "]" for i in range(1, levels + 1)]
    return "\n".join(lines) + "\n"


BOMB_MESSAGE = "document expands to too many nodes (possible alias bomb) at line 7, column 45"


@pytest.mark.parametrize("option", [0, OPT_INCLUDES, OPT_SECRETS, OPT_ENV_VAR],
                         ids=["plain", "includes", "secrets", "environment variables"])
def test_the_alias_budget_holds_on_every_road_and_in_included_files(tree, option):
    root = tree.file("main.yaml", "")
    with pytest.raises(QuendrileParseError) as caught:
        loads(billion_laughs(), option=option, include_dir=tree.path(), root_path=root)
    assert (str(caught.value), caught.value.file) == (BOMB_MESSAGE, root)
    bomb = tree.file("bomb.yaml", billion_laughs())
    with pytest.raises(QuendrileParseError) as caught:
        loads("k: !include bomb.yaml\n", option=OPT_INCLUDES | option, include_dir=tree.path())
    assert (str(caught.value), caught.value.file) == (f"{BOMB_MESSAGE} in {bomb}", bomb)


def test_aliases_within_the_budget_load_on_the_include_road(tree):
    tree.file("small.yaml", billion_laughs(3))
    loaded = loads("k: !include small.yaml\n", option=OPT_INCLUDES, include_dir=tree.path())
    assert len(loaded["k"]["a3"]) == 10 and loaded["k"]["a3"][0][0][0] == ["lol"] * 10


def near_the_budget():
    """A file whose aliases copy 9,901,215 nodes: 99% of the alias budget."""
    return (billion_laughs(5) + "b: [" + ", ".join(["*a5"] * 7) + "]\n"
            "c: [" + ", ".join(["*a4"] * 8) + "]\n")


def anchored_include_chain(tree, levels=10):
    """c0.yaml holds an anchored include of c1.yaml and nine aliases of it,
    and so on: every file is tiny, the whole expands tenfold per level."""
    for level in range(levels):
        tree.file(f"c{level}.yaml", f"- &x !include c{level + 1}.yaml\n" + "- *x\n" * 9)
    tree.file(f"c{levels}.yaml", "[lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n")


# root text -> where the budget runs out: (file, line, column), the file
# relative to the tree or None for the root text
LOAD_BUDGET_BOMBS = {
    # the second include passes the budget of the load: its directive
    "a file near the budget included 100 times":
        ("".join(f"k{i}: !include near.yaml\n" for i in range(100)), (None, 2, 14)),
    "a directory of 100 such files": ("d: !include_dir_list dir\n", (None, 1, 22)),
    "an alias of included content": ("x: &x !include near.yaml\ny: *x\n", (None, 2, 4)),
    # c4.yaml alone, its includes counted in, passes it: the alias there
    "a chain of anchored includes": ("r: !include c0.yaml\n", ("c4.yaml", 10, 3)),
}


@pytest.mark.parametrize("option", [0, OPT_ANNOTATED], ids=["plain", "annotated"])
@pytest.mark.parametrize("root, place", LOAD_BUDGET_BOMBS.values(), ids=LOAD_BUDGET_BOMBS.keys())
def test_one_alias_budget_holds_for_all_files_of_a_load(tree, option, root, place):
    tree.file("near.yaml", near_the_budget())
    for i in range(100):
        tree.file(f"dir/f{i:03}.yaml", near_the_budget())
    anchored_include_chain(tree)
    assert_refused_quickly_at(tree, root, OPT_INCLUDES | option, place)


def assert_refused_quickly_at(tree, root, option, place):
    """The load fails within half a second with the alias-bomb error at
    place."""
    started = time.perf_counter()
    with pytest.raises(QuendrileParseError) as caught:
        loads(root, option=option, include_dir=tree.path())
    assert time.perf_counter() - started < 0.5
    file, line, column = place
    error = caught.value
    named = f" in {tree.path(file)}" if file else ""
    assert str(error) == f"document expands to too many nodes (possible alias bomb) at line {line}, column {column}{named}"
    assert (error.file, error.line, error.column) == (file and tree.path(file), line, column)


def large_secrets():
    """big: a list of 100,000 items; built: 800 aliases of a list of 1,000;
    long: a text of 4 MiB (a sixty-fourth of the text budget)."""
    return ("big:\n" + "- 1\n" * 100_000
            + "a: &a [" + ", ".join(["x"] * 1000) + "]\n"
            + "built: [" + ", ".join(["*a"] * 800) + "]\n"
            + "long: " + "x" * (4 << 20) + "\n")


def secret_uses(name, count, line="k{i}: !secret {name}\n"):
    return "".join(line.format(i=i, name=name) for i in range(count))


# Every use of a secret copies its value. root text -> where the budget runs
# out, as above; the rows marked True pass it by secrets alone, on the
# round-trip road too.
SECRET_BUDGET_BOMBS = {
    "a large secret used 1,000 times": (secret_uses("big", 1000), (None, 100, 14), True),
    "a secret built from aliases used 100 times": (secret_uses("built", 100), (None, 13, 14), True),
    "a long secret used 1,000 times": (secret_uses("long", 1000), (None, 65, 14), True),
    "uses in an included file": ("r: !include uses.yaml\n", ("uses.yaml", 65, 11), True),
    "a secret after an included file near the budget": ("n: !include near.yaml\ns: !secret big\n",
                                                        (None, 2, 12), False),
}
SECRET_BOMB_ROADS = {"plain": 0, "annotated": OPT_ANNOTATED, "round trip": OPT_ROUND_TRIP}


@pytest.mark.parametrize("root, place, road", [
    pytest.param(root, place, option, id=f"{name}-{road}")
    for name, (root, place, secrets_alone) in SECRET_BUDGET_BOMBS.items()
    for road, option in SECRET_BOMB_ROADS.items() if secrets_alone or option != OPT_ROUND_TRIP])
def test_secret_uses_count_against_the_alias_budget_of_the_load(tree, root, place, road):
    tree.file("secrets.yaml", large_secrets())
    tree.file("uses.yaml", secret_uses("long", 1000, "- !secret {name}\n"))
    tree.file("near.yaml", near_the_budget())
    assert_refused_quickly_at(tree, root, OPT_INCLUDES | OPT_SECRETS | road, place)


def test_secret_uses_up_to_the_budget_load_whole(tree):
    # 64 copies of the long text fill the text budget exactly.
    tree.file("secrets.yaml", large_secrets())
    loaded = loads(secret_uses("long", 64), option=OPT_SECRETS, include_dir=tree.path())
    assert all(loaded[f"k{i}"] == "x" * (4 << 20) for i in range(64))
    built = loads("b: !secret built\n", option=OPT_SECRETS, include_dir=tree.path())["b"]
    assert len(built) == 800 and built[799] == ["x"] * 1000


def read_at(value, where):
    for step in where:
        value = value[step]
    return value


# secrets.yaml -> the name used, a path into its value and what lies there.
# The values copied for other names, or a value's own copies, once spent a
# budget of a million nodes of the file's own, and what came after read None.
WHOLE_SECRETS = {
    "a plain value after many copies": (
        "base: &b [" + ", ".join(["x"] * 999) + "]\n" + "".join(f"s{i}: *b\n" for i in range(1000))
        + "db_password: hunter2\n", "db_password", (), "hunter2"),
    "the last leaf of a value of 1,111,111 nodes": (billion_laughs(4) + "pw: [" + ", ".join(["*a4"] * 10) + "]\n",
                                                     "pw", (9,) * 6, "lol"),
}


@pytest.mark.parametrize("secrets, name, where, expected, road", [
    # a million nodes take long to convert: the round trip reads one leaf
    pytest.param(*row, option, id=f"{row_name}-{road}")
    for row_name, row in WHOLE_SECRETS.items()
    for road, option in SECRET_BOMB_ROADS.items() if row[2] == () or option == OPT_ROUND_TRIP])
def test_a_secret_reads_its_whole_value(tree, secrets, name, where, expected, road):
    tree.file("secrets.yaml", secrets)
    loaded = loads(f"k: !secret {name}\n", option=OPT_SECRETS | road, include_dir=tree.path())
    assert read_at(loaded["k"], where) == expected


def test_a_secret_that_alone_expands_past_the_budget_fails_in_secrets_yaml(tree):
    tree.file("secrets.yaml", billion_laughs(6) + "pw: *a6\n")  # 11,111,111 nodes
    for road in SECRET_BOMB_ROADS.values():
        assert_refused_quickly_at(tree, "k: !secret pw\n", OPT_SECRETS | road, ("secrets.yaml", 8, 5))


def test_findings_inside_an_included_file_name_that_file(tree, caplog):
    dup = tree.file("dup.yaml", "a: 1\na: 2\n")
    old = tree.file("old.yaml", "x: yes\n")
    for option in (OPT_INCLUDES, OPT_INCLUDES | OPT_ANNOTATED, OPT_INCLUDES | OPT_ROUND_TRIP):
        with pytest.raises(QuendrileDuplicateKeyError) as caught:
            loads("k: !include dup.yaml\n", option=option | OPT_DUPLICATE_KEYS_ERROR, include_dir=tree.path())
        error = caught.value
        assert str(error) == f"duplicate mapping key: a at line 2, column 1 in {dup}"
        assert (error.file, error.line, error.column) == (dup, 2, 1)
        caplog.clear()
        with caplog.at_level(logging.WARNING, logger="quendrile"):
            loads("k: !include dup.yaml\nj: !include old.yaml\n",
                  option=option | OPT_DUPLICATE_KEYS_WARN | OPT_YAML_1_1 | OPT_YAML_1_1_WARN, include_dir=tree.path())
        assert sorted(record.getMessage() for record in caplog.records) == [
            f"YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 1, column 4 (in {old})",
            f"duplicate mapping key 'a' at line 2, column 1; keeping the last value (in {dup})",
        ]


# An error in the text of a file the load read besides the root text names
# that file at the end of its message. (files, text, options, class,
# message with {file} for the failing file's path, that file)
ERRORS_IN_READ_FILES = {
    "syntax, includes": ({"bad.yaml": "ok: 1\nz: [1,\n"}, "k: !include bad.yaml\n", OPT_INCLUDES,
                         QuendrileParseError, "unclosed flow collection at end of input at line 3, column 1 in {file}",
                         "bad.yaml"),
    "syntax, round trip": ({"bad.yaml": "ok: 1\nz: [1,\n"}, "k: !include bad.yaml\n", OPT_INCLUDES | OPT_ROUND_TRIP,
                           QuendrileParseError,
                           "unclosed flow collection at end of input at line 3, column 1 in {file}", "bad.yaml"),
    "unknown alias": ({"alias.yaml": "k: *nope\n"}, "k: !include alias.yaml\n", OPT_INCLUDES | OPT_ANNOTATED,
                      QuendrileParseError, "unknown alias: *nope at line 1, column 4 in {file}", "alias.yaml"),
    "complex key": ({"keys.yaml": "[1, 2]: complex\n"}, "k: !include keys.yaml\n",
                    OPT_INCLUDES | OPT_REJECT_COMPLEX_KEYS, QuendrileComplexKeyError,
                    "complex mapping key (a sequence used as a key) at line 1, column 1 in {file}", "keys.yaml"),
    "duplicate key, round trip": ({"dup.yaml": "a: 1\na: 2\n"}, "k: !include dup.yaml\n",
                                  OPT_INCLUDES | OPT_ROUND_TRIP | OPT_DUPLICATE_KEYS_ERROR, QuendrileDuplicateKeyError,
                                  "duplicate mapping key: a at line 2, column 1 in {file}", "dup.yaml"),
    "secrets.yaml syntax": ({"secrets.yaml": "pw: [1,\n"}, "x: !secret pw\n", OPT_SECRETS, QuendrileIncludeError,
                            "invalid secrets.yaml: unclosed flow collection at end of input in {file}, line 2, column 1",
                            "secrets.yaml"),
}


@pytest.mark.parametrize("files, text, option, error_class, message, failing",
                         ERRORS_IN_READ_FILES.values(), ids=ERRORS_IN_READ_FILES.keys())
def test_an_error_in_a_file_read_for_the_load_names_it_in_its_message(
        tree, files, text, option, error_class, message, failing):
    for name, content in files.items():
        tree.file(name, content)
    with pytest.raises(error_class) as caught:
        loads(text, option=option, include_dir=tree.path())
    path = tree.path(failing)
    assert (str(caught.value), caught.value.file) == (message.format(file=path), path)


# An error of a file reached through includes (main includes mid.yaml,
# which includes the failing file on its second line) carries how it was
# reached, as the syntax errors of included texts do; one of the text
# itself an empty stack. (failing text, options, class, message)
PARSE_ERRORS_ON_THE_INCLUDE_ROAD = {
    "syntax": ("z: [1,\n", OPT_INCLUDES, QuendrileParseError, "unclosed flow collection at end of input at line 2, column 1"),
    "duplicate key": ("a: 1\na: 2\n", OPT_INCLUDES | OPT_DUPLICATE_KEYS_ERROR, QuendrileDuplicateKeyError,
                      "duplicate mapping key: a at line 2, column 1"),
    "duplicate key, annotated": ("a: 1\na: 2\n", OPT_INCLUDES | OPT_ANNOTATED | OPT_DUPLICATE_KEYS_ERROR,
                                 QuendrileDuplicateKeyError, "duplicate mapping key: a at line 2, column 1"),
    "duplicate key, round trip": ("a: 1\na: 2\n", OPT_INCLUDES | OPT_ROUND_TRIP | OPT_DUPLICATE_KEYS_ERROR,
                                  QuendrileDuplicateKeyError, "duplicate mapping key: a at line 2, column 1"),
    "complex key": ("[1]: 2\n", OPT_INCLUDES | OPT_REJECT_COMPLEX_KEYS, QuendrileComplexKeyError,
                    "complex mapping key (a sequence used as a key) at line 1, column 1"),
    "complex key, round trip": ("[1]: 2\n", OPT_INCLUDES | OPT_ROUND_TRIP | OPT_REJECT_COMPLEX_KEYS,
                                QuendrileComplexKeyError,
                                "complex mapping key (a sequence used as a key) at line 1, column 1"),
    "unknown alias": ("k: *nope\n", OPT_INCLUDES | OPT_ANNOTATED, QuendrileParseError,
                      "unknown alias: *nope at line 1, column 4"),
    "alias bomb": (billion_laughs(), OPT_INCLUDES, QuendrileParseError, BOMB_MESSAGE),
}


@pytest.mark.parametrize("failing, option, error_class, message", PARSE_ERRORS_ON_THE_INCLUDE_ROAD.values(),
                         ids=PARSE_ERRORS_ON_THE_INCLUDE_ROAD.keys())
def test_a_parse_error_of_an_included_file_carries_its_include_stack(tree, failing, option, error_class, message):
    tree.file("mid.yaml", "m: 1\nx: !include leaf.yaml\n")
    leaf = tree.file("leaf.yaml", failing)
    with pytest.raises(error_class) as caught:
        loads("top: !include mid.yaml\n", option=option, include_dir=tree.path())
    error = caught.value
    assert (type(error), str(error), error.file, error.include_stack) == (
        error_class, f"{message} in {leaf}", leaf, [(tree.path("<root>"), 1), (tree.path("mid.yaml"), 2)])
    with pytest.raises(error_class) as caught:
        loads(failing, option=option, include_dir=tree.path())
    assert (str(caught.value), caught.value.include_stack) == (message, [])


def test_included_text_past_the_limit_fails_at_its_directive_before_it_is_read(tree):
    # A sparse file: its size alone refuses it, nothing is read.
    with open(tree.file("huge.yaml", ""), "wb") as huge:
        huge.truncate((256 << 20) + 1)
    tree.file("small.yaml", "1\n")
    with pytest.raises(QuendrileIncludeError) as caught:
        loads("a: !include small.yaml\nb: !include huge.yaml\n", option=OPT_INCLUDES, include_dir=tree.path())
    error = caught.value
    root = tree.path("<root>")
    assert type(error) is QuendrileIncludeError
    assert str(error) == f"included files exceed the limit of 268435456 bytes of text per load in {root}, line 2, column 13"
    assert (error.file, error.line, error.column, error.include_stack) == (root, 2, 13, [])


# A directive with nothing after it stands on an empty node, which has no
# text of its own: its failure lies at the tag, not at whatever follows.
# (text, message up to " in ", line and column of the tag)
DIRECTIVES_WITHOUT_AN_ARGUMENT = [
    *((f"a: {tag}\nb: 1\n", f"{tag} needs an argument", (1, 4)) for tag in (
        "!include", "!include_dir_list", "!include_dir_named", "!include_dir_merge_list", "!include_dir_merge_named")),
    ("a: !secret\nb: 1\n", "secret '' is not defined in any secrets.yaml", (1, 4)),
    ("a: &x !include\nb: 1\n", "!include needs an argument", (1, 7)),
    ("a: !include &x\nb: 1\n", "!include needs an argument", (1, 4)),
    ("a: &x!y # note\n\n   !include_dir_list\n\nb: 1\n", "!include_dir_list needs an argument", (3, 4)),
    ("a: !include  # why\r\nb: 1\r\n", "!include needs an argument", (1, 4)),
    ("x:\n  - !include\ny: 1\n", "!include needs an argument", (2, 5)),
    ("--- !include\n", "!include needs an argument", (1, 5)),
    ("[a, !secret\n]\n", "secret '' is not defined in any secrets.yaml", (1, 5)),
    ("{é: 1, v: !include }\n", "!include needs an argument", (1, 11)),  # characters, not bytes
]

LOADING_ROADS = {
    "plain": {},
    "annotated": {"option": OPT_ANNOTATED},
    "round trip": {"option": OPT_ROUND_TRIP},
    "schema": {"schema": {}},
}


@pytest.mark.parametrize("road", LOADING_ROADS.values(), ids=LOADING_ROADS.keys())
@pytest.mark.parametrize("text, message, position", DIRECTIVES_WITHOUT_AN_ARGUMENT)
def test_a_directive_without_an_argument_fails_at_its_tag(tree, road, text, message, position):
    option = OPT_INCLUDES | OPT_SECRETS | road.get("option", 0)
    with pytest.raises((QuendrileIncludeError, QuendrileSecretNotFoundError)) as caught:
        loads(text, include_dir=tree.path(), **{**road, "option": option})
    error = caught.value
    root = tree.path("<root>")
    assert (error.file, error.line, error.column) == (root, *position)
    assert str(error) == f"{message} in {root}, line {position[0]}, column {position[1]}"


def test_a_missing_secret_without_a_name_is_reported_on_the_line_of_its_tag(tree):
    missing = []
    assert loads("a: !secret\n\nb: 1\n", option=OPT_SECRETS, include_dir=tree.path(),
                 on_missing_secret=lambda *reference: missing.append(reference)) == {"a": None, "b": 1}
    assert missing == [("", tree.path("<root>"), 1)]
