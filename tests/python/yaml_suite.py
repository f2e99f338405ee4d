"""Where the YAML test suite's data lies and how its cases are read.

The data ships in tests/yaml-test-suite; QUENDRILE_YAML_TEST_SUITE may point
at another copy. Data that is missing stops the run with a message, so no
test that reads it can pass by having nothing to check.
"""

import os
import pathlib

SUITE = pathlib.Path(
    os.environ.get("QUENDRILE_YAML_TEST_SUITE")
    or pathlib.Path(__file__).resolve().parents[1] / "yaml-test-suite"
)


class YamlSuiteMissing(RuntimeError):
    """The YAML test suite's data is not where the tests look for it."""


def suite_cases():
    """(case id, directory) of every case; multi-case ids have numbered subdirectories."""
    cases = []
    if SUITE.is_dir():
        for entry in sorted(SUITE.iterdir()):
            # "name" and "tags" are indexes of links back into the cases.
            if not entry.is_dir() or entry.name in ("name", "tags"):
                continue
            if (entry / "in.yaml").is_file():
                cases.append((entry.name, entry))
                continue
            for sub in sorted(entry.iterdir()):
                if (sub / "in.yaml").is_file():
                    cases.append((f"{entry.name}/{sub.name}", sub))
    if not cases:
        raise YamlSuiteMissing(f"no YAML test suite cases at {SUITE} "
                               "(the data ships in tests/yaml-test-suite; QUENDRILE_YAML_TEST_SUITE overrides it)")
    return cases


def suite_case(case_id):
    """The directory of one case, which must exist."""
    directory = SUITE / case_id
    if not (directory / "in.yaml").is_file():
        raise YamlSuiteMissing(f"no YAML test suite case {case_id} at {SUITE}")
    return directory
