"""The YAML 1.1 to 1.2 upgrade of round-trip documents: every scalar form
that the two versions read differently, as a value and as a key, reads the
same after the upgrade (the stamped text reloaded under 1.2) as it did under
YAML 1.1, in both 1.1 flavours."""

import math

import pytest

import quendrile
from quendrile import (OPT_PYYAML_COMPAT, OPT_ROUND_TRIP, OPT_TIMESTAMPS, OPT_UPGRADE_1_1, OPT_YAML_1_1,
                       OPT_YAML_1_1_WARN)

FORMS = [
    # booleans
    "yes", "Yes", "YES", "no", "No", "NO", "on", "On", "ON", "off", "Off", "OFF", "y", "Y", "n", "N",
    "true", "False",
    # nulls
    "~", "null", "Null", "NULL", "",
    # integers: octal, hexadecimal, binary, sexagesimal, underscores, signs, beyond 64 bits
    "012", "-012", "0o17", "0x1F", "-0x1f", "0b101", "-0b101", "190:20:30", "-1:30", "1_000", "+12", "0",
    "99999999999999999999", "0x123456789abcdef0123", "0b" + "1" * 70, "017777777777777777777777",
    # floats: exponents, underscores, sexagesimal, special values
    "1.5", "1e3", "1E3", "-1e-3", "1.0e+3", "6.8523015e+5", "685.230_15e+03", "190:20:30.15", ".5", "5.",
    ".inf", "-.Inf", "+.INF", ".nan", ".NaN", "1_000.5",
    # strings either way
    "=", "<<x", "2001-12-14", "0x", "0o", "1__0", "abc",
]

MODES = [OPT_YAML_1_1, OPT_PYYAML_COMPAT]


def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return len(a) == len(b) and all(same(k1, k2) and same(v1, v2)
                                        for (k1, v1), (k2, v2) in zip(a.items(), b.items()))
    return type(a) is type(b) and a == b


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("form", FORMS)
def test_every_form_reads_the_same_after_the_upgrade(form, mode):
    for text in (f"value: {form}\n", f"{form}: key\n" if form else "? \n: key\n", f"- [{form}]\n"):
        expected = quendrile.loads(text, option=mode)
        document = quendrile.loads(text, option=OPT_ROUND_TRIP | OPT_UPGRADE_1_1 | mode)
        upgraded = document.to_yaml()
        assert upgraded.startswith(b"%YAML 1.2\n---\n")
        # Strict 1.1 reads dates as such; so does 1.2 when asked to.
        reread = quendrile.loads(upgraded, option=OPT_TIMESTAMPS if mode == OPT_PYYAML_COMPAT else 0)
        assert same(reread, expected), (text, upgraded)
        assert same(document.to_dict(), expected), text


@pytest.mark.parametrize("mode, text, upgraded", [
    (0, "a: yes\nb: off\nc: 012\n", "a: true\nb: false\nc: 10\n"),
    # 1.2-only forms that 1.1 reads as strings keep that reading in quotes
    (0, "a: 0o17\nb: 1e3\n", 'a: "0o17"\nb: 1e3\n'),
    (OPT_PYYAML_COMPAT, "a: 0o17\nb: 1e3\n", 'a: "0o17"\nb: "1e3"\n'),
    # forms both versions read alike stay as written, comments too
    (0, "a: 0x1F  # hex\nb: 1.5\nc: ~\nd: 'yes'\n", None),
    (0, "%YAML 1.1\n---\na: 1\n", "a: 1\n"),
])
def test_rewritten_texts(mode, text, upgraded):
    document = quendrile.loads(text, option=OPT_ROUND_TRIP | OPT_UPGRADE_1_1 | mode)
    body = document.to_yaml().decode()
    assert body == "%YAML 1.2\n---\n" + (upgraded if upgraded is not None else text)


# The stamp's lines take the text's line breaks, as every line the writer
# adds does.
@pytest.mark.parametrize("text, written", [
    ("a: yes\r\nb: 1\r\n", "%YAML 1.2\r\n---\r\na: true\r\nb: 1\r\n"),
    ("a: yes\rb: 1\r", "%YAML 1.2\r---\ra: true\rb: 1\r"),
    ("%YAML 1.1\r\n---\r\na: 1\r\n", "%YAML 1.2\r\n---\r\na: 1\r\n"),
])
def test_stamp_takes_the_line_breaks_of_the_text(text, written):
    document = quendrile.loads(text, option=OPT_ROUND_TRIP | OPT_UPGRADE_1_1)
    assert document.to_yaml().decode() == written


def test_upgraded_document_reads_under_yaml12_and_warns_first(caplog):
    with caplog.at_level("WARNING"):
        document = quendrile.loads("a: yes\n", option=OPT_ROUND_TRIP | OPT_UPGRADE_1_1 | OPT_YAML_1_1_WARN)
    assert any("yes" in record.getMessage() for record in caplog.records)
    assert document.to_dict() == {"a": True}
    assert "a" in document and document.keys() == ["a"]


def test_empty_stream_gets_no_stamp():
    for text in ("", "# only a comment\n", "%YAML 1.1\n---\n"):
        assert quendrile.loads(text, option=OPT_ROUND_TRIP | OPT_UPGRADE_1_1).to_yaml() == text.encode()
