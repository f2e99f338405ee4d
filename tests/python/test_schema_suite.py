"""The JSON-Schema-Test-Suite, draft 7, with each instance given as YAML text
(JSON is YAML) and checked against the suite's verdict.

Whole files whose keywords the validator does not implement are left out;
single cases the validator answers differently, for a reason given below,
are expected failures that must keep failing (strict), so the table cannot
go stale.
"""

import json
import os

import pytest

import quendrile
from quendrile.exceptions import QuendrileSchemaError

SUITE = "/usr/share/json-schema-test-suite/tests/draft7"

UNSUPPORTED_FILES = {
    "if-then-else.json": "if, then and else are not implemented",
    "refRemote.json": "references to other documents are not resolved",
    "definitions.json": "refers to the draft 7 meta-schema by its URL, another document",
    "optional/content.json": "contentMediaType and contentEncoding are not implemented",
}

EXCEPTIONS = {
    ("ref.json", "escaped pointer ref", "percent valid"):
        "percent escapes in JSON pointers are not decoded",
    ("ref.json", "remote ref, containing refs itself", "remote ref valid"):
        "refers to the draft 7 meta-schema by its URL, another document",
    ("ref.json", "Recursive references between schemas", "valid tree"):
        "references relative to $id are not resolved",
    ("optional/ecmascript-regex.json", "ECMA 262 regex non-compliance",
     "ECMA 262 has no support for \\Z anchor from .NET"):
        "patterns use the RE2 dialect, where \\Z is an end-of-text anchor",
}


def suite_cases():
    if not os.path.isdir(SUITE):
        # A missing suite stops the run rather than leaving it with no cases.
        raise RuntimeError(f"no JSON-Schema-Test-Suite at {SUITE} (Debian package json-schema-test-suite)")
    names = []
    for directory, _, files in os.walk(SUITE):
        for file_name in files:
            if file_name.endswith(".json"):
                names.append(os.path.relpath(os.path.join(directory, file_name), SUITE))
    cases = []
    for name in sorted(names):
        if name in UNSUPPORTED_FILES or name.startswith("optional/format/"):
            continue
        with open(os.path.join(SUITE, name), encoding="utf-8") as handle:
            groups = json.load(handle)
        for group in groups:
            for case in group["tests"]:
                key = (name, group["description"], case["description"])
                marks = []
                if key in EXCEPTIONS:
                    marks.append(pytest.mark.xfail(reason=EXCEPTIONS[key], strict=True))
                cases.append(pytest.param(group["schema"], case["data"], case["valid"],
                                          id=" / ".join(key), marks=marks))
    return cases


@pytest.mark.parametrize("schema, data, valid", suite_cases())
def test_draft7_case(schema, data, valid):
    text = json.dumps(data, ensure_ascii=False)
    try:
        quendrile.loads(text, schema=schema)
        passed = True
    except QuendrileSchemaError:
        passed = False
    assert passed == valid
