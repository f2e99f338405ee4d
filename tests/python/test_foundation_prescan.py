"""yaml_version and schema_ref: the light pre-scans of the leading block of
blank, comment and directive lines."""

import pytest

import quendrile
from yaml_suite import suite_case

VERSIONS = [
    ("%YAML 1.1\n---\na: 1", "1.1"),
    ("a: 1", None),
    ("", None),
    ("# comment\n\n%TAG ! tag:example.com,2000:\n%YAML 1.2\n---", "1.2"),
    ("---\n%YAML 1.1", None),  # the scan ends at the first other line
    ("%YAML 1.1.1", None),
    ("%YAML 1", None),
    ("%YAML +1.1", None),
    ("%YAML 1.x", None),
    ("%YAML .1", None),
    ("%YAML 1.", None),
    ("%YAML", None),
    ("%YAML # 1.1", None),
    ("%YAML 01.02", "1.2"),
    ("%YAML 4294967295.4294967295", "4294967295.4294967295"),
    ("%YAML 4294967296.0", None),
    ("%YAML 1.99999999999999999999", None),
    ("% YAML 1.1", "1.1"),
    ("%yaml 1.1\n%YAML 1.2", "1.2"),  # another directive: passed over
    ("%\n%YAML 1.2", "1.2"),
    ("%#x\n%YAML 1.2", "1.2"),
    ("%YAML 1.1\n%YAML 1.2", "1.1"),  # only the first counts
    ("%YAML 1.1 trailing words", "1.1"),
    ("%YAML\u30001.1", "1.1"),  # Unicode white space separates words too
    ("  \t%YAML 1.1\r\n---\r\n", "1.1"),
    ("\u2003%YAML 1.1", "1.1"),
    ("\ufeff%YAML 1.1", "1.1"),
    ("\ufeff\ufeff%YAML 1.1", None),  # only one mark is skipped
    ("%YAML 1.1\r", "1.1"),
]


@pytest.mark.parametrize("text, version", VERSIONS)
def test_yaml_version(text, version):
    assert quendrile.yaml_version(text) == version
    assert quendrile.yaml_version(text.encode("utf-8")) == version


@pytest.mark.parametrize("encoding, mark", [("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"\xfe\xff"),
                                            ("utf-32-le", b"\xff\xfe\x00\x00")])
def test_yaml_version_of_encoded_input_with_mark(encoding, mark):
    assert quendrile.yaml_version(mark + "%YAML 1.1\n---\na: 1".encode(encoding)) == "1.1"


# The suite's cases that hold a %YAML directive somewhere.
SUITE_VERSIONS = {
    "27NA": "1.2", "6ZKB": None, "9DXL": None, "9MMA": "1.2", "B63P": "1.2", "BEC7": "1.3", "EB22": None,
    "H7TQ": "1.2", "RHX7": None, "RTP8": "1.2", "SF5V": "1.2", "W4TN": "1.2", "XLQ9": None,
}


@pytest.mark.parametrize("case, version", sorted(SUITE_VERSIONS.items()))
def test_yaml_version_of_suite_cases(case, version):
    assert quendrile.yaml_version((suite_case(case) / "in.yaml").read_bytes()) == version


SCHEMA_REFS = [
    ("# yaml-language-server: $schema=./s.json\nkey: 1", "./s.json"),
    ("key: 1\n# yaml-language-server: $schema=x", None),  # after the first content line
    ("# note\n\n#yaml-language-server:   $schema=  ./s.json  \n", "./s.json"),
    ("---\n# yaml-language-server: $schema=x", None),
    ("%YAML 1.2\n# yaml-language-server: $schema=x", None),
    ("# yaml-language-server: $schema=a\n# yaml-language-server: $schema=b", "a"),
    ("# yaml-language-server: $schema=   \n# yaml-language-server: $schema=b", "b"),  # empty: not counted
    ("# yaml-language-server: $id=a\n# yaml-language-server: $schema=b", "b"),
    ("# yaml-language-server $schema=a", None),
    ("\t# yaml-language-server: $schema=a b\u3000\r\n", "a b"),
    ("# yaml-language-server: $schema=https://example.com/s.json#frag", "https://example.com/s.json#frag"),
    ("", None),
    ("\n\n", None),
    # A file saved with a byte order mark still names its schema.
    ("\ufeff# yaml-language-server: $schema=./s.json\nkey: 1", "./s.json"),
    ("\ufeff\ufeff# yaml-language-server: $schema=./s.json", None),
]


@pytest.mark.parametrize("text, reference", SCHEMA_REFS)
def test_schema_ref(text, reference):
    assert quendrile.schema_ref(text) == reference
    assert quendrile.schema_ref(text.encode("utf-8")) == reference


def test_schema_ref_of_utf16_file_with_mark():
    data = b"\xff\xfe" + "# yaml-language-server: $schema=./s.json\nkey: 1".encode("utf-16-le")
    assert quendrile.schema_ref(data) == "./s.json"


@pytest.mark.parametrize("data", [
    "\ufeff# yaml-language-server: $schema=./s.json\na: 1",
    b"\xef\xbb\xbf# yaml-language-server: $schema=./s.json\na: 1",
    b"\xff\xfe" + "# yaml-language-server: $schema=./s.json\na: 1".encode("utf-16-le"),
])
def test_auto_schema_search_looks_past_a_byte_order_mark(data):
    # Otherwise a file saved with a mark would silently go unvalidated.
    references = []
    assert quendrile.loads(data, schema="auto", schema_resolver=references.append) == {"a": 1}
    assert references == ["./s.json"]
