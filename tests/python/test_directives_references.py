"""Secrets, environment variables and what happens to unresolved ones."""

import logging
import os
import resource

import pytest

from directive_tree import Tree
from quendrile import (
    OPT_ANNOTATED,
    OPT_ENV_VAR,
    OPT_ENV_VAR_NOT_FOUND_WARN,
    OPT_INCLUDES,
    OPT_ROUND_TRIP,
    OPT_SECRET_NOT_FOUND_WARN,
    OPT_SECRETS,
    OPT_YAML_1_1_WARN,
    OPT_YAML_1_1,
    loads,
)
from quendrile.exceptions import (
    QuendrileEnvVarError,
    QuendrileIncludeConfinementError,
    QuendrileIncludeError,
    QuendrileSecretNotFoundError,
)


@pytest.fixture
def tree(tmp_path):
    return Tree(tmp_path / "conf")


@pytest.mark.parametrize(
    "argument, environment, expected",
    [
        ("PORT 8080", {}, "8080"),
        ("PORT 8080", {"PORT": "9000"}, "9000"),
        ("GREETING hello   big\tworld", {}, "hello big world"),
        ("EMPTY", {"EMPTY": ""}, ""),
        ("EMPTY default", {"EMPTY": ""}, ""),
        ("'A  B'", {}, "B"),
        ("''", {}, ""),
        ("TRUE_VALUE", {"TRUE_VALUE": "true"}, "true"),
        # A name with NUL is never cut short to the name before it.
        ('"PORT\\0X fallback"', {"PORT": "cut"}, "fallback"),
    ],
)
def test_env_var_gives_the_variable_or_its_default_as_a_string(monkeypatch, argument, environment, expected):
    for name in ("PORT", "GREETING", "EMPTY", "A", "TRUE_VALUE"):
        monkeypatch.delenv(name, raising=False)
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    assert loads(f"v: !env_var {argument}", option=OPT_ENV_VAR) == {"v": expected}


def test_env_var_annotated_source(monkeypatch):
    monkeypatch.delenv("PORT", raising=False)
    value = loads("v: !env_var PORT 8080", option=OPT_ENV_VAR | OPT_ANNOTATED)["v"]
    assert value == "8080" and value.is_env_var
    assert value.__source_target__ == "PORT 8080"


def test_missing_variable_raises_with_its_position(monkeypatch):
    monkeypatch.delenv("MISSING", raising=False)
    with pytest.raises(QuendrileEnvVarError) as caught:
        loads("a: 1\nb: !env_var MISSING\n", option=OPT_ENV_VAR)
    assert str(caught.value).startswith("environment variable MISSING is not defined in ")
    assert (caught.value.line, caught.value.column) == (2, 13)


def test_secrets_come_from_the_nearest_file(tree):
    tree.file("secrets.yaml", "db: top\nlogger: debug\n")
    tree.file("site/secrets.yaml", "db: site\n")
    tree.file("site/main.yaml", "[!secret db]\n")
    assert loads("!include site/main.yaml", option=OPT_INCLUDES | OPT_SECRETS, include_dir=tree.path()) == ["site"]
    value = loads("x: !secret db", option=OPT_SECRETS | OPT_ANNOTATED, include_dir=tree.path())["x"]
    assert value == "top" and value.is_secret and value.__source_target__ == "db"
    with pytest.raises(QuendrileSecretNotFoundError) as caught:
        loads("x: !secret other", option=OPT_SECRETS, include_dir=tree.path())
    assert not hasattr(caught.value, "include_stack")


@pytest.mark.parametrize("option", [0, OPT_ANNOTATED, OPT_ROUND_TRIP], ids=["plain", "annotated", "round trip"])
def test_files_whose_root_is_a_secret_merge_as_its_value(tree, option):
    files = {"secrets.yaml": "named: {a: 1}\nlisted: [x, y]\n", "named/one.yaml": "!secret named\n",
             "named/two.yaml": "b: 2\n", "listed/one.yaml": "!secret listed\n"}
    for name, content in files.items():
        tree.file(name, content)
    text = "n: !include_dir_merge_named named\nl: !include_dir_merge_list listed\ns: &s !secret listed\nt: *s\n"
    loaded = loads(text, option=OPT_INCLUDES | OPT_SECRETS | option, include_dir=tree.path())
    if option == OPT_ROUND_TRIP:
        loaded = loaded.to_dict()
    assert loaded == {"n": {"a": 1, "b": 2}, "l": ["x", "y"], "s": ["x", "y"], "t": ["x", "y"]}


def test_secrets_file_faults(tree):
    tree.file("secrets.yaml", "- a\n")
    with pytest.raises(QuendrileIncludeError, match="secrets.yaml does not contain a dictionary") as caught:
        loads("!secret a", option=OPT_SECRETS, include_dir=tree.path())
    assert caught.value.file == tree.path("secrets.yaml")
    assert caught.value.include_stack == []


# A nearer secrets.yaml that exists but cannot be read or decoded fails the
# load; only one that does not exist passes the search on to the parent's.
# (how site/secrets.yaml is made, the error class, message; None: the
# parent's value is used)
NEARER_SECRETS_FILES = {
    "missing": (lambda tree, where: None, None, None),
    "empty": (lambda tree, where: tree.file(where, ""), None, None),
    "latin-1": (lambda tree, where: tree.file(where, "pw: caf\xe9\n".encode("latin-1")), QuendrileIncludeError,
                "cannot read secrets.yaml: stream did not contain valid UTF-8"),
    "utf-16": (lambda tree, where: tree.file(where, "pw: site\n".encode("utf-16")), QuendrileIncludeError,
               "cannot read secrets.yaml: stream did not contain valid UTF-8"),
    "directory": (lambda tree, where: os.makedirs(tree.path(where)), QuendrileIncludeError,
                  "cannot read secrets.yaml: Is a directory (os error 21)"),
    "fifo": (lambda tree, where: os.mkfifo(tree.path(where)), QuendrileIncludeError,
             "cannot read secrets.yaml: not a regular file"),
    "dangling link": (lambda tree, where: tree.link(where, "gone.yaml"), QuendrileIncludeError,
                      "cannot read secrets.yaml: symbolic link to a missing file"),
    "link out": (lambda tree, where: tree.link(where, tree.file("../outside.yaml", "pw: out\n")),
                 QuendrileIncludeConfinementError, "'{file}' resolves outside the configured include directory"),
    "link loop": (lambda tree, where: (tree.link(where, "loop.yaml"), tree.link("site/loop.yaml", "secrets.yaml")),
                  QuendrileIncludeError, "cannot read secrets.yaml: Too many levels of symbolic links (os error 40)"),
}

# How the directive is reached: (root text, options, root path below the tree)
SECRET_ROADS = {
    "plain": ("k: !secret pw\n", 0, "site/main.yaml"),
    "annotated": ("k: !secret pw\n", OPT_ANNOTATED, "site/main.yaml"),
    "round trip": ("k: !secret pw\n", OPT_ROUND_TRIP, "site/main.yaml"),
    "warn": ("k: !secret pw\n", OPT_SECRET_NOT_FOUND_WARN, "site/main.yaml"),
    "include": ("k: !include site/value.yaml\n", OPT_INCLUDES, "main.yaml"),
    "include, round trip": ("k: !include site/value.yaml\n", OPT_INCLUDES | OPT_ROUND_TRIP, "main.yaml"),
}


@pytest.mark.parametrize("make, error_class, message", NEARER_SECRETS_FILES.values(), ids=NEARER_SECRETS_FILES.keys())
@pytest.mark.parametrize("text, option, root_path", SECRET_ROADS.values(), ids=SECRET_ROADS.keys())
def test_a_nearer_secrets_file_that_cannot_be_read_is_an_error(tree, make, error_class, message, text, option,
                                                               root_path):
    tree.file("secrets.yaml", "pw: top\n")
    tree.file("site/main.yaml", "")
    tree.file("main.yaml", "")
    tree.file("site/value.yaml", "!secret pw\n")
    make(tree, "site/secrets.yaml")
    options = dict(option=OPT_SECRETS | option, include_dir=tree.path(), root_path=tree.path(root_path))
    if error_class is None:
        assert loads(text, **options)["k"] == "top"
        return
    with pytest.raises(error_class) as caught:
        loads(text, **options)
    failing = tree.path("site/secrets.yaml")
    assert type(caught.value) is error_class
    assert (str(caught.value), caught.value.file) == (f"{message.format(file=failing)} in {failing}", failing)


def test_a_nearer_secrets_file_out_of_descriptors_is_an_error_never_the_parents_value(tree):
    # However many descriptors are left, the load reads the nearer file or
    # fails: it never passes it over for the parent's value, nor for None.
    tree.file("secrets.yaml", "pw: top\n")
    tree.file("site/secrets.yaml", "pw: site\n")
    tree.file("site/main.yaml", "")
    options = dict(option=OPT_SECRETS | OPT_SECRET_NOT_FOUND_WARN, include_dir=tree.path(),
                   root_path=tree.path("site/main.yaml"))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, 512), hard))
    outcomes = set()
    try:
        for spare in range(8):
            held = []
            try:
                while True:
                    held.append(os.open(os.devnull, os.O_RDONLY))
            except OSError:
                pass
            for fd in held[:spare]:
                os.close(fd)
            try:
                outcomes.add(repr(loads("k: !secret pw\n", **options)["k"]))
            except QuendrileIncludeError as error:
                outcomes.add(str(error).split(" in ")[0])
            finally:
                for fd in held[spare:]:
                    os.close(fd)
    finally:
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    assert "'site'" in outcomes
    assert outcomes <= {"'site'", "cannot read secrets.yaml: Too many open files (os error 24)"}


def test_an_alias_cannot_read_a_secret(tree):
    tree.file("secrets.yaml", "pw: &shared hunter2\n")
    result = loads("x: &shared public\ny: !secret pw\nz: *shared\n", option=OPT_SECRETS, include_dir=tree.path())
    assert result == {"x": "public", "y": "hunter2", "z": "public"}


def test_yaml11_warnings_do_not_log_secrets(tree, caplog):
    tree.file("secrets.yaml", "pw: yes\n")
    with caplog.at_level(logging.WARNING, logger="quendrile"):
        loads("a: !secret pw\nb: on\n", option=OPT_SECRETS | OPT_YAML_1_1 | OPT_YAML_1_1_WARN,
              include_dir=tree.path())
    assert len(caplog.records) == 1
    assert "'on'" in caplog.records[0].getMessage() or "on" in caplog.records[0].getMessage()
    assert "yes" not in caplog.records[0].getMessage()


class Recorder(logging.Handler):
    def __init__(self, events):
        super().__init__()
        self.events = events

    def emit(self, record):
        self.events.append(("log", record.getMessage()))


@pytest.fixture
def events():
    events = []
    logger = logging.getLogger("quendrile")
    handler = Recorder(events)
    logger.addHandler(handler)
    old_level = logger.level
    logger.setLevel(logging.WARNING)
    yield events
    logger.removeHandler(handler)
    logger.setLevel(old_level)


MISSING_TEXT = "a: !secret s1\nb: !env_var V1\nc: !secret s2\n"


def test_callbacks_and_warnings_come_in_order(tree, events, monkeypatch):
    monkeypatch.delenv("V1", raising=False)
    root = tree.path("<root>")
    result = loads(
        MISSING_TEXT,
        option=OPT_SECRETS | OPT_ENV_VAR | OPT_SECRET_NOT_FOUND_WARN | OPT_ENV_VAR_NOT_FOUND_WARN,
        include_dir=tree.path(),
        on_missing_secret=lambda *args: events.append(("secret", *args)),
        on_missing_env_var=lambda *args: events.append(("env", *args)),
    )
    assert result == {"a": None, "b": None, "c": None}
    assert events == [
        ("secret", "s1", root, 1),
        ("log", f"secret 's1' is not defined in any secrets.yaml at {root}:1"),
        ("secret", "s2", root, 3),
        ("log", f"secret 's2' is not defined in any secrets.yaml at {root}:3"),
        ("env", "V1", root, 2),
        ("log", f"environment variable 'V1' is not defined at {root}:2"),
    ]


def test_without_root_path_or_include_dir_the_text_is_named_root_in_the_working_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    missing = []
    loads("a: !secret s1\n", option=OPT_SECRETS, on_missing_secret=lambda *args: missing.append(args))
    assert missing == [("s1", "./<root>", 1)]
    with pytest.raises(QuendrileSecretNotFoundError) as caught:
        loads("a: !secret s1\n", option=OPT_SECRETS)
    assert (caught.value.file, str(caught.value)) == (
        "./<root>", "secret 's1' is not defined in any secrets.yaml in ./<root>, line 1, column 12")


@pytest.mark.parametrize(
    "option, callbacks, expected_kinds",
    [
        (OPT_SECRET_NOT_FOUND_WARN | OPT_ENV_VAR_NOT_FOUND_WARN, False, ["log", "log", "log"]),
        (0, True, ["secret", "secret", "env"]),
    ],
)
def test_warn_bits_and_callbacks_each_turn_errors_into_nulls(tree, events, monkeypatch, option, callbacks,
                                                             expected_kinds):
    monkeypatch.delenv("V1", raising=False)
    extra = {}
    if callbacks:
        extra = dict(on_missing_secret=lambda *a: events.append(("secret",)),
                     on_missing_env_var=lambda *a: events.append(("env",)))
    assert loads(MISSING_TEXT, option=OPT_SECRETS | OPT_ENV_VAR | option, include_dir=tree.path(),
                 **extra) == {"a": None, "b": None, "c": None}
    assert [event[0] for event in events] == expected_kinds


def test_a_raising_callback_ends_the_load_at_once(tree, events, monkeypatch):
    monkeypatch.delenv("V1", raising=False)

    def refuse(*args):
        raise KeyError("refused")

    with pytest.raises(KeyError, match="refused"):
        loads(MISSING_TEXT, option=OPT_SECRETS | OPT_ENV_VAR | OPT_SECRET_NOT_FOUND_WARN | OPT_ENV_VAR_NOT_FOUND_WARN,
              include_dir=tree.path(), on_missing_secret=refuse,
              on_missing_env_var=lambda *a: events.append(("env",)))
    assert events == []


def test_a_failed_expansion_delivers_nothing(tree, events, monkeypatch):
    monkeypatch.delenv("V1", raising=False)
    tree.file("secrets.yaml", "logger: info\n")
    with pytest.raises(QuendrileEnvVarError):
        loads("a: !secret s1\nb: !env_var V1\n", option=OPT_SECRETS | OPT_ENV_VAR | OPT_SECRET_NOT_FOUND_WARN,
              include_dir=tree.path(), on_missing_secret=lambda *a: events.append(("secret",)))
    assert events == []
