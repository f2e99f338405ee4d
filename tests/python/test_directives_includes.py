import os

import pytest

from directive_tree import Tree
from quendrile import (
    OPT_ANNOTATED,
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_ENV_VAR,
    OPT_INCLUDE_DIR_RECURSIVE,
    OPT_INCLUDES,
    OPT_REJECT_COMPLEX_KEYS,
    OPT_ROUND_TRIP,
    OPT_SECRETS,
    QuendrileAnnotatedStr,
    loads,
    loads_all,
)
from quendrile.exceptions import (
    QuendrileCircularIncludeError,
    QuendrileComplexKeyError,
    QuendrileDuplicateKeyError,
    QuendrileEnvVarError,
    QuendrileIncludeConfinementError,
    QuendrileIncludeDepthError,
    QuendrileIncludeError,
    QuendrileIncludeNotFoundError,
    QuendrileParseError,
    QuendrileSecretNotFoundError,
)


@pytest.fixture
def tree(tmp_path):
    return Tree(tmp_path / "conf")


def test_nested_and_directory_includes_load_as_plain_objects(tree):
    tree.file("main.yaml", "server: !include server.yaml\nextra: !include_dir_named extra\n")
    tree.file("server.yaml", "port: 8080\nhosts: !include_dir_list hosts\n")
    tree.file("hosts/b.yaml", "b.example\n")
    tree.file("hosts/a.yml", "a.example\n")
    tree.file("hosts/.hidden.yaml", "hidden\n")
    tree.file("hosts/notes.txt", "text\n")
    tree.file("hosts/more/c.yaml", "c.example\n")
    tree.file("extra/10.yaml", "ten\n")
    tree.file("extra/true.yaml", "yes\n")
    text = open(tree.path("main.yaml")).read()
    options = dict(include_dir=tree.path(), root_path=tree.path("main.yaml"))
    assert loads(text, option=OPT_INCLUDES, **options) == {
        "server": {"port": 8080, "hosts": ["a.example", "b.example"]},
        "extra": {10: "ten", True: "yes"},  # stems read as plain scalars
    }
    recursive = loads(text, option=OPT_INCLUDES | OPT_INCLUDE_DIR_RECURSIVE, **options)
    assert recursive["server"]["hosts"] == ["a.example", "b.example", "c.example"]


def test_merge_forms(tree):
    tree.file("lists/1.yaml", "[1, 2]\n")
    tree.file("lists/2.yaml", "3\n")
    tree.file("lists/3.yaml", "[4]\n")
    tree.file("maps/1.yaml", "{x: 1}\n")
    tree.file("maps/2.yaml", "5\n")
    tree.file("maps/3.yaml", "{y: 2}\n")
    text = "l: !include_dir_merge_list lists\nm: !include_dir_merge_named maps\n"
    assert loads(text, option=OPT_INCLUDES, include_dir=tree.path()) == {"l": [1, 2, 3, 4], "m": {"x": 1, "y": 2}}


@pytest.mark.parametrize(
    "included, value",
    [
        ("", {}),  # a file without documents
        ("# only a comment\n", {}),
        ("---\n", {}),  # an explicit document without content is dropped
        ("%YAML 1.1\n---\n", {}),
        ("---\n---\na: 1\n", {"a": 1}),  # the first document with content
        ("a: 1\n---\n", {"a": 1}),
    ],
)
def test_an_included_file_gives_its_first_document(tree, included, value):
    tree.file("part.yaml", included)
    assert loads("x: !include part.yaml\n", option=OPT_INCLUDES, include_dir=tree.path()) == {"x": value}


# What directory includes make of a folder: (files, text, option, value).
FOLDERS = [
    # A secrets.yaml among the files is data without OPT_SECRETS, left out with it.
    ({"conf/a.yaml": "1\n", "conf/secrets.yaml": "pw: x\n"}, "!include_dir_named conf", OPT_INCLUDES,
     {"a": 1, "secrets": {"pw": "x"}}),
    ({"conf/a.yaml": "1\n", "conf/secrets.yaml": "pw: x\n"}, "!include_dir_list conf", OPT_INCLUDES | OPT_SECRETS,
     [1]),
    # Stems are scalars: True.yaml and true.yaml fall on one key, the last file's.
    ({"conf/True.yaml": "upper\n", "conf/true.yaml": "lower\n"}, "!include_dir_named conf", OPT_INCLUDES,
     {True: "lower"}),
    # A folder that does not exist gives an empty value.
    ({}, "[!include_dir_list no, !include_dir_named no, !include_dir_merge_list no, !include_dir_merge_named no]",
     OPT_INCLUDES, [[], {}, [], {}]),
    # An included file's %YAML 1.1 line leaves it to the root's version rules.
    ({"old.yaml": "%YAML 1.1\n---\non: yes\nmode: 0700\n"}, "!include old.yaml", OPT_INCLUDES,
     {"on": "yes", "mode": "0700"}),
    ({"old.yaml": "%YAML 1.1\n---\non: yes\nmode: 0700\n"}, "%YAML 1.1\n---\n!include old.yaml", OPT_INCLUDES,
     {True: True, "mode": 448}),
]


@pytest.mark.parametrize("files, text, option, value", FOLDERS)
def test_what_includes_make_of_folders_and_versions(tree, files, text, option, value):
    for name, content in files.items():
        tree.file(name, content)
    assert loads(text, option=option, include_dir=tree.path()) == value


def test_stems_that_fall_on_one_key_are_a_repeated_key(tree):
    tree.file("conf/True.yaml", "upper\n")
    tree.file("conf/true.yaml", "lower\n")
    with pytest.raises(QuendrileDuplicateKeyError, match="^duplicate mapping key: true at line 1, column 1 in "):
        loads("!include_dir_named conf", option=OPT_INCLUDES | OPT_DUPLICATE_KEYS_ERROR, include_dir=tree.path())


@pytest.mark.parametrize("road", [0, OPT_ANNOTATED, OPT_ROUND_TRIP], ids=["plain", "annotated", "round-trip"])
@pytest.mark.parametrize(
    "text, shown",
    [
        ("!include wide.yaml", "wide.yaml"),
        ("!include conf/latin.yaml", "conf/latin.yaml"),
        ("!include_dir_list conf", "{dir}/conf/latin.yaml"),
        ("!include_dir_named conf", "{dir}/conf/latin.yaml"),
        ("!include_dir_merge_list conf", "{dir}/conf/latin.yaml"),
        ("!include_dir_merge_named conf", "{dir}/conf/latin.yaml"),
    ],
)
def test_an_included_file_must_be_utf8(tree, road, text, shown):
    # Text that is not UTF-8 is a failure to read the file, raised on every
    # road with the class of every other (a missing file, a refused open).
    tree.file("wide.yaml", "a: 1\n".encode("utf-16"))
    tree.file("conf/latin.yaml", "a: caf\xe9\n".encode("latin-1"))
    with pytest.raises(QuendrileIncludeError) as caught:
        loads(text, option=OPT_INCLUDES | road, include_dir=tree.path())
    assert type(caught.value) is QuendrileIncludeNotFoundError
    message = f"cannot read included file '{shown.format(dir=tree.path())}': stream did not contain valid UTF-8 in "
    assert str(caught.value).startswith(message)


def test_the_default_include_directory_is_the_working_directory(tree, monkeypatch):
    tree.file("a.yaml", "here\n")
    monkeypatch.chdir(tree.path())
    assert loads("!include a.yaml", option=OPT_INCLUDES) == "here"
    assert loads("!include a.yaml", option=OPT_INCLUDES, include_dir="") == "here"
    with pytest.raises(QuendrileIncludeConfinementError):
        loads("!include /etc/passwd", option=OPT_INCLUDES, include_dir="")


def test_loads_all_still_refuses_the_directive_options():
    for option in (OPT_INCLUDES, OPT_SECRETS, OPT_ENV_VAR):
        with pytest.raises(ValueError, match="loads_all\\(\\) does not support OPT_INCLUDES"):
            loads_all("a: 1", option=option)


def test_directives_without_their_switch_stay_tagged_scalars(tree):
    tree.file("a.yaml", "1\n")
    assert loads("k: !include a.yaml", option=OPT_SECRETS, include_dir=tree.path(),
                 tag_handler=lambda tag, value: (tag, value)) == {"k": ("!include", "a.yaml")}


CHAIN_TEXT = "k: !include one.yaml\n"


def chain_tree(tree):
    tree.file("one.yaml", "\nx: !include two.yaml\n")
    tree.file("two.yaml", "y: !include three.yaml\n")
    return [(tree.path("one.yaml"), 1), (tree.path("two.yaml"), 2)]


# The directive that fails stands in three.yaml, reached through one.yaml
# and two.yaml: (text of three.yaml, class, message up to " in ", line and
# column of the directive).
FAILING_DIRECTIVES = [
    ("z: !include missing.yaml\n", QuendrileIncludeNotFoundError,
     "cannot read included file 'missing.yaml': No such file or directory (os error 2)", (1, 13)),
    ("z: !include three.yaml\n", QuendrileCircularIncludeError, "circular include detected: 'three.yaml'", (1, 13)),
    ("z: !include ../out.yaml\n", QuendrileIncludeConfinementError,
     "'../out.yaml' resolves outside the configured include directory", (1, 13)),
    ("z: !include_dir_list ../out\n", QuendrileIncludeConfinementError,
     "'../out' resolves outside the configured include directory", (1, 22)),
    ("z: !include '  '\n", QuendrileIncludeError, "!include needs an argument", (1, 13)),
    ("z: !include\n", QuendrileIncludeError, "!include needs an argument", (1, 4)),  # at the tag
    ("z: !secret nope\n", QuendrileSecretNotFoundError, "secret 'nope' is not defined in any secrets.yaml", (1, 12)),
    ("z: !env_var QUENDRILE_UNSET_VARIABLE\n", QuendrileEnvVarError,
     "environment variable QUENDRILE_UNSET_VARIABLE is not defined", (1, 13)),
    # Control characters of an argument are shown escaped.
    ('z: !include "a\\e[2J\\n.yaml"\n', QuendrileIncludeNotFoundError,
     "cannot read included file 'a\\u{1b}[2J\\n.yaml': No such file or directory (os error 2)", (1, 13)),
]


@pytest.mark.parametrize("last, cls, message, position", FAILING_DIRECTIVES)
def test_a_failing_directive_names_its_own_file_line_and_column(tree, monkeypatch, last, cls, message, position):
    monkeypatch.delenv("QUENDRILE_UNSET_VARIABLE", raising=False)
    tree.file("one.yaml", "\nx: !include two.yaml\n")
    tree.file("two.yaml", "y: !include three.yaml\n")
    tree.file("three.yaml", last)
    with pytest.raises(cls) as caught:
        loads("k: !include one.yaml\n", option=OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR, include_dir=tree.path())
    error = caught.value
    assert type(error) is cls
    three = tree.path("three.yaml")
    # Each frame pairs a file with the line, in that file, of the directive
    # that went on to the next one.
    frames = [(tree.path("<root>"), 1), (tree.path("one.yaml"), 2), (tree.path("two.yaml"), 1)]
    assert (error.file, error.line, error.column) == (three, *position)
    assert str(error) == f"{message} in {three}, line {position[0]}, column {position[1]}" + "".join(
        f"\n  included from {path}, line {line}" for path, line in frames)
    if cls in (QuendrileSecretNotFoundError, QuendrileEnvVarError):
        assert not hasattr(error, "include_stack")
    else:
        assert error.include_stack == frames


@pytest.fixture
def locked_directories(tree):
    """top/ (readable) over top/locked/, and locked/, each with a file, and
    both without permissions; given back afterwards so the tree can go."""
    tree.file("locked/a.yaml", "1\n")
    tree.file("top/a.yaml", "1\n")
    tree.file("top/locked/b.yaml", "2\n")
    locked = [tree.path("locked"), tree.path("top/locked")]
    for directory in locked:
        os.chmod(directory, 0)
    try:
        os.listdir(locked[0])
    except PermissionError:
        yield
    else:
        pytest.skip("permissions refuse nothing to this user")
    finally:
        for directory in locked:
            os.chmod(directory, 0o755)


@pytest.mark.parametrize("text, option, failed", [
    ("k: !include_dir_list locked\n", 0, "locked"),
    ("k: !include_dir_named locked\n", 0, "locked"),
    ("k: !include_dir_merge_list top\n", OPT_INCLUDE_DIR_RECURSIVE, "top/locked"),  # a subdirectory on the way
    ("k: !include_dir_merge_named top\n", OPT_INCLUDE_DIR_RECURSIVE, "top/locked"),
])
def test_a_directory_that_cannot_be_read_fails_naming_it(tree, locked_directories, text, option, failed):
    # Missing, or no directory, holds nothing; unreadable is a failure.
    with pytest.raises(QuendrileIncludeNotFoundError) as caught:
        loads(text, option=OPT_INCLUDES | option, include_dir=tree.path())
    error = caught.value
    directory = tree.path(failed)
    assert (error.file, error.include_stack, hasattr(error, "line")) == (directory, [], False)
    assert str(error) == f"cannot read directory: Permission denied (os error 13) in {directory}"


def test_a_parse_error_of_an_included_file_names_that_file_and_how_it_was_reached(tree):
    tree.file("one.yaml", "\nx: !include two.yaml\n")
    tree.file("two.yaml", "ok: 1\nz: [1,\n")
    with pytest.raises(QuendrileParseError) as caught:
        loads("k: !include one.yaml\n", option=OPT_INCLUDES, include_dir=tree.path())
    error = caught.value
    assert str(error) == f"unclosed flow collection at end of input at line 3, column 1 in {tree.path('two.yaml')}"
    assert (error.file, error.line, error.column) == (tree.path("two.yaml"), 3, 1)
    assert error.include_stack == [(tree.path("<root>"), 1), (tree.path("one.yaml"), 2)]


def test_included_files_are_checked_like_the_text_itself(tree):
    tree.file("keys.yaml", "ok: 1\n[1, 2]: complex\n")
    with pytest.raises(QuendrileComplexKeyError) as caught:
        loads("k: !include keys.yaml", option=OPT_INCLUDES | OPT_REJECT_COMPLEX_KEYS, include_dir=tree.path())
    assert caught.value.file == tree.path("keys.yaml")
    assert (caught.value.line, caught.value.column) == (2, 1)


def test_the_chain_is_fifty_files_deep(tree):
    for i in range(1, 52):
        tree.file(f"f{i}.yaml", f"!include f{i + 1}.yaml\n")
    tree.file("f50.yaml", "end\n")
    assert loads("!include f1.yaml", option=OPT_INCLUDES, include_dir=tree.path()) == "end"
    tree.file("f50.yaml", "!include f51.yaml\n")
    with pytest.raises(QuendrileIncludeDepthError) as caught:
        loads("!include f1.yaml", option=OPT_INCLUDES, include_dir=tree.path())
    assert str(caught.value).startswith(
        "include chain exceeds the maximum depth of 50 in " + tree.path("f50.yaml") + ", line 1, column 10\n")
    assert caught.value.include_stack[0] == (tree.path("<root>"), 1)
    assert caught.value.include_stack[-1] == (tree.path("f49.yaml"), 1)
    assert len(caught.value.include_stack) == 50


def test_the_ten_thousand_and_first_read_fails(tree):
    for i in range(10000):
        tree.file(f"many/{i:05}.yaml", "1\n")
    tree.file("one.yaml", "2\n")
    options = dict(option=OPT_INCLUDES, include_dir=tree.path())
    assert len(loads("!include_dir_list many", **options)) == 10000
    with pytest.raises(QuendrileIncludeDepthError,
                       match=r"include expansion exceeded the maximum of 10000 files \(a fan-out of nested includes\)"):
        loads("[!include_dir_list many, !include one.yaml]", **options)


def test_paths_with_invalid_utf8_are_shown_with_replacement_characters(tmp_path):
    root = os.fsencode(str(tmp_path)) + b"/d\xff"
    os.makedirs(root)
    with pytest.raises(QuendrileIncludeNotFoundError) as caught:
        loads("!include missing.yaml", option=OPT_INCLUDES, include_dir=os.fsdecode(root))
    assert caught.value.file == str(tmp_path) + "/d\ufffd/<root>"
    assert "d\ufffd" in str(caught.value)


def test_annotated_results_carry_their_file_and_directive(tree):
    tree.file("a.yaml", "name: value\n")
    result = loads("k: !include a.yaml\n", option=OPT_INCLUDES | OPT_ANNOTATED, include_dir=tree.path())
    included = result["k"]
    assert included.__file__ == tree.path("a.yaml")
    assert included.__source_tag__ == "!include"
    assert included.__source_target__ == "a.yaml"
    assert included.is_include and not included.is_secret
    key = next(iter(included))
    assert isinstance(key, QuendrileAnnotatedStr) and key.__file__ == tree.path("a.yaml")
    outer_key = next(iter(result))
    assert outer_key.__file__ == os.path.join(tree.path(), "<root>")
