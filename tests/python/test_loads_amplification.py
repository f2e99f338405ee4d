"""Small inputs that would make a load cost far more than their size: long
%TAG prefixes on many nodes, chains of merge keys, huge keys in
duplicate-key reports, and warnings nobody listens to."""

import logging
import time

import pytest
import yaml

import quendrile
from quendrile import (
    OPT_ANNOTATED,
    OPT_DUPLICATE_KEYS_ERROR,
    OPT_DUPLICATE_KEYS_WARN,
    OPT_INCLUDES,
    OPT_PASSTHROUGH_TAG,
    OPT_YAML_1_1,
    OPT_YAML_1_1_WARN,
)
from quendrile.exceptions import QuendrileDuplicateKeyError, QuendrileParseError


def tagged_nodes(prefix_bytes, nodes):
    return f"%TAG !e! {'p' * prefix_bytes}:\n---\n" + "- !e!t 1\n" * nodes


def test_long_tag_prefixes_are_charged_to_the_copy_budget():
    # A megabyte prefix on 5,000 nodes would expand to 5 GB of tag text; the
    # 256 MiB budget holds 256 of them, so the 257th node (line 259) fails.
    with pytest.raises(QuendrileParseError, match="too much tag text through %TAG prefixes at line 259,"):
        quendrile.loads(tagged_nodes(1 << 20, 5000))
    # Ordinary prefixes on many nodes stay well inside it.
    loaded = quendrile.loads(tagged_nodes(100, 20000), option=OPT_PASSTHROUGH_TAG)
    assert len(loaded) == 20000 and loaded[-1].tag == "p" * 100 + ":t"


def merge_chain(links):
    """Each mapping merges the one before and adds a key: the value holds
    links * (links + 1) / 2 entries."""
    return "".join(f"m{i}: &m{i} {{<<: *m{i - 1}, k{i}: 1}}\n" if i else "m0: &m0 {k0: 1}\n" for i in range(links))


def load_on_road(text, option, directory):
    if option & OPT_INCLUDES:
        directory.joinpath("chain.yaml").write_text(text)
        return quendrile.loads("chain: !include chain.yaml\n", option=option, include_dir=str(directory))["chain"]
    return quendrile.loads(text, option=option)


MERGE_ROADS = {"plain": 0, "annotated": OPT_ANNOTATED, "YAML 1.1": OPT_YAML_1_1, "includes": OPT_INCLUDES}


@pytest.mark.parametrize("option", MERGE_ROADS.values(), ids=MERGE_ROADS.keys())
def test_a_chain_of_merges_costs_what_it_produces(tmp_path, option):
    # Merging every copy of an anchored mapping again made 600 links take
    # seconds (the cost grew with the cube of the length); the 180,300
    # entries take a fraction of one. The bound is loose for sanitizer builds.
    text = merge_chain(600)
    started = time.perf_counter()
    loaded = load_on_road(text, option, tmp_path)
    assert time.perf_counter() - started < 2
    assert loaded == yaml.load(text, Loader=yaml.CSafeLoader)


@pytest.mark.parametrize("option", MERGE_ROADS.values(), ids=MERGE_ROADS.keys())
def test_merged_entries_count_against_the_alias_budget(tmp_path, option):
    # 3,000 links would hold 4.5 million entries from 110 kB of text.
    with pytest.raises(QuendrileParseError, match=r"^document expands to too many nodes \(possible alias bomb\) at"):
        load_on_road(merge_chain(3000), option, tmp_path)


def alias_key_text(width):
    """Two equal keys, each an alias of a list of `width` lists of 100 items."""
    return ("inner: &i [" + ", ".join(["item"] * 100) + "]\n"
            "outer: &o [" + ", ".join(["*i"] * width) + "]\n"
            "dup: {? *o : 1, ? *o : 2}\n")


MARKER = "... (key cut after 300 characters)"

# text -> the shown key
KEYS = {
    "short text": ("a: 1\na: 2", "a"),
    "text of exactly 300 characters": (f"{'k' * 300}: 1\n{'k' * 300}: 2", "k" * 300),
    "long text": (f"{'k' * 5000}: 1\n{'k' * 5000}: 2", "k" * 300 + MARKER),
    "long text of two-byte characters": (f"{'é' * 400}: 1\n{'é' * 400}: 2", "é" * 300 + MARKER),
    "collection built from aliases": (alias_key_text(1000), None),
}


@pytest.mark.parametrize("text, shown", KEYS.values(), ids=KEYS.keys())
def test_duplicate_key_reports_cut_long_keys(text, shown, caplog):
    with pytest.raises(QuendrileDuplicateKeyError) as caught:
        quendrile.loads(text, option=OPT_DUPLICATE_KEYS_ERROR)
    message = str(caught.value)
    caplog.set_level(logging.WARNING, logger="quendrile")
    quendrile.loads(text, option=OPT_DUPLICATE_KEYS_WARN)
    [warning] = [r.getMessage() for r in caplog.records if r.name == "quendrile"]
    if shown is None:  # the flow form of a list of lists
        assert message.startswith("duplicate mapping key: [[item, item, ")
        assert MARKER in message and len(message) < 1000
        assert MARKER in warning and len(warning) < 1000
    else:
        assert message.startswith(f"duplicate mapping key: {shown} at line")
        assert warning.startswith(f"duplicate mapping key '{shown}' at line")


@pytest.fixture
def quendrile_logger(monkeypatch):
    """The "quendrile" logger with its warning method counting calls; its
    level is restored afterwards."""
    logger = logging.getLogger("quendrile")
    calls = []
    monkeypatch.setattr(logger, "warning", calls.append)
    previous = logger.level
    yield logger, calls
    logger.setLevel(previous)


@pytest.mark.parametrize("level, delivered", [(logging.NOTSET, 4), (logging.INFO, 4), (logging.ERROR, 0)])
def test_warnings_are_delivered_only_to_a_logger_that_takes_them(quendrile_logger, level, delivered):
    logger, calls = quendrile_logger
    logger.setLevel(level)
    text = "a: yes\na: no\nb: on"  # three 1.1 booleans and one duplicate
    option = OPT_YAML_1_1 | OPT_YAML_1_1_WARN | OPT_DUPLICATE_KEYS_WARN
    assert quendrile.loads(text, option=option) == {"a": False, "b": True}
    assert len(calls) == delivered


def test_disabled_logging_gets_no_warnings(quendrile_logger):
    logger, calls = quendrile_logger
    logging.disable(logging.WARNING)
    try:
        quendrile.loads("a: 1\na: 2", option=OPT_DUPLICATE_KEYS_WARN)
    finally:
        logging.disable(logging.NOTSET)
    assert calls == []
