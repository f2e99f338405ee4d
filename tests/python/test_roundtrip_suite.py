"""Round-trip documents over the YAML test suite: every stream our loader
accepts gives its text back byte for byte while unchanged, through to_yaml,
dumps and loads_all's per-document slices, and an upgrade to YAML 1.2 keeps
every value."""

import pytest

import quendrile
from quendrile import OPT_ROUND_TRIP, OPT_UPGRADE_1_1, OPT_YAML_1_1

from yaml_suite import suite_cases


def accepted(data):
    try:
        return quendrile.loads_all(data)
    except quendrile.QuendrileError:
        return None


@pytest.mark.parametrize("case_id, directory", suite_cases())
def test_unchanged_text_comes_back_byte_for_byte(case_id, directory):
    data = (directory / "in.yaml").read_bytes()
    if accepted(data) is None:
        pytest.skip("the loader refuses this stream")
    document = quendrile.loads(data, option=OPT_ROUND_TRIP)
    assert document.to_yaml() == data
    assert quendrile.dumps(document) == data
    documents = quendrile.loads_all(data, option=OPT_ROUND_TRIP)
    assert b"".join(d.to_yaml() for d in documents) == data


@pytest.mark.parametrize("case_id, directory", suite_cases())
def test_upgrade_keeps_every_value(case_id, directory):
    data = (directory / "in.yaml").read_bytes()
    if b"%YAML" in data:
        pytest.skip("a document with its own %YAML directive keeps its version")
    try:
        expected = quendrile.loads_all(data, option=OPT_YAML_1_1)
    except quendrile.QuendrileError:
        pytest.skip("the loader refuses this stream")
    # A stream of comments alone is kept as one text without a document,
    # which no stamp may turn into an empty document.
    documents = [d for d in quendrile.loads_all(data, option=OPT_ROUND_TRIP | OPT_UPGRADE_1_1) if d.range()]
    upgraded = [d.to_yaml() for d in documents]
    assert all(text.startswith((b"%YAML 1.2\n", b"\xef\xbb\xbf%YAML 1.2\n")) for text in upgraded)
    assert [quendrile.loads_all(text) for text in upgraded] == [[value] for value in expected]
