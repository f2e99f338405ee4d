"""The YAML test suite's data against the plain load road.

Every case with an expected JSON stream must load (through loads_all) to the
same documents, and loads must give the first of them; every case marked as
an error must make both raise QuendrileParseError carrying a line and a column. Cases
that differ on purpose are listed in DELIBERATE_DIFFERENCES with the reason;
such a case must still differ, so the list never goes stale.
"""

import json
import math

import quendrile
from quendrile.exceptions import QuendrileParseError
from yaml_suite import suite_cases

# Case id -> why this library reads it differently from the suite's JSON.
DELIBERATE_DIFFERENCES = {
    "UGM3": "the core schema reads 450.00 as the float 450.0; the suite's JSON writes the integer 450",
    "L24T/01": "clip chomping keeps no line break where the input ends without one, as PyYAML and ruamel.yaml "
               "read it; the suite's JSON adds one",
}


def json_stream(text):
    """Every JSON value of a text that may hold several, one after another."""
    decoder = json.JSONDecoder()
    values = []
    pos = 0
    while True:
        while pos < len(text) and text[pos] in " \t\r\n":
            pos += 1
        if pos == len(text):
            return values
        value, pos = decoder.raw_decode(text, pos)
        values.append(value)


def same(loaded, expected):
    """Equality that also tells bool from int and int from float, at every level."""
    if isinstance(expected, bool) or expected is None:
        return loaded is expected
    if isinstance(expected, (int, float, str)):
        if type(loaded) is not type(expected):
            return False
        if isinstance(expected, float) and math.isnan(expected):
            return math.isnan(loaded)
        return loaded == expected
    if isinstance(expected, list):
        return (type(loaded) is list and len(loaded) == len(expected)
                and all(same(a, b) for a, b in zip(loaded, expected)))
    if isinstance(expected, dict):
        # Mappings are unordered in YAML; the suite's JSON does not always keep the source order.
        return (type(loaded) is dict and loaded.keys() == expected.keys()
                and all(same(loaded[k], v) for k, v in expected.items()))
    raise TypeError(f"unexpected JSON value {expected!r}")


def check_case(directory):
    """None when the case behaves as the suite says, else a short reason."""
    source = (directory / "in.yaml").read_bytes()
    if (directory / "error").exists():
        for load in (quendrile.loads_all, quendrile.loads):
            try:
                loaded = load(source)
            except QuendrileParseError as error:
                if not (isinstance(error.line, int) and error.line >= 1
                        and isinstance(error.column, int) and error.column >= 1):
                    return f"error without position: {error!r}"
                continue
            except Exception as error:  # noqa: BLE001 - reported as the case's failure
                return f"{load.__name__} raised {error!r} instead of QuendrileParseError"
            return f"no error from {load.__name__}; loaded {loaded!r}"
        return None
    if not (directory / "in.json").exists():
        return None  # The suite gives only an event stream; nothing to compare.
    expected = json_stream((directory / "in.json").read_text(encoding="utf-8"))
    try:
        documents = quendrile.loads_all(source)
        first = quendrile.loads(source)
    except Exception as error:  # noqa: BLE001 - reported as the case's failure
        return f"raised {error!r}"
    if len(documents) != len(expected) or not all(map(same, documents, expected)):
        return f"loaded {documents!r}, expected {expected!r}"
    if not same(first, expected[0] if expected else None):
        return f"loads gave {first!r}, loads_all's first document is {documents[0]!r}"
    return None


def test_yaml_test_suite():
    passed, failed, unexpected, stale = 0, 0, [], []
    for case_id, directory in suite_cases():
        problem = check_case(directory)
        if problem is None:
            passed += 1
            if case_id in DELIBERATE_DIFFERENCES:
                stale.append(case_id)
        else:
            failed += 1
            if case_id not in DELIBERATE_DIFFERENCES:
                unexpected.append(f"{case_id}: {problem}")
    print(f"\n{passed} passed, {failed} failed")
    assert not unexpected, "unexpected differences:\n" + "\n".join(unexpected)
    assert not stale, f"listed as deliberate differences but now conform: {stale}"
