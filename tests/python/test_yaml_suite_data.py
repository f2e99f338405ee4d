"""The YAML test suite's data ships in tests/yaml-test-suite: a run pointed
at a folder without it fails and says where it looked, never passing with
nothing checked or skipping."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

from conftest import package_root

TESTS = pathlib.Path(__file__).resolve().parent
REPOSITORY = TESTS.parents[1]
# Every test file that reads the suite's data.
READERS = sorted(path.name for path in TESTS.glob("test_*.py")
                 if re.search(r"^from yaml_suite import", path.read_text(), re.MULTILINE))
MESSAGE = "no YAML test suite cases at {}"


def environment(suite):
    env = dict(os.environ, QUENDRILE_YAML_TEST_SUITE=str(suite))
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [package_root(), env.get("PYTHONPATH")]))
    return env


def test_the_shipped_data_is_complete():
    suite = REPOSITORY / "tests" / "yaml-test-suite"
    assert (suite / "LICENSE").is_file()
    assert len(list(suite.glob("*/in.yaml")) + list(suite.glob("*/*/in.yaml"))) == 402


def test_every_python_reader_fails_without_the_data(tmp_path):
    assert READERS
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-rfEs", "-p", "no:cacheprovider", "--continue-on-collection-errors",
         *READERS], cwd=TESTS, capture_output=True, text=True, env=environment(tmp_path), timeout=300)
    assert result.returncode != 0
    assert MESSAGE.format(tmp_path) in result.stdout
    summary = [line for line in result.stdout.splitlines() if line.startswith(("FAILED", "ERROR", "SKIPPED"))]
    for reader in READERS:
        assert any(line.startswith(("FAILED", "ERROR")) and reader in line for line in summary), reader
    assert not [line for line in summary if line.startswith("SKIPPED")]


@pytest.mark.parametrize("folder", ["empty", "missing"])
def test_the_fuzz_run_fails_without_the_data(tmp_path, folder):
    suite = tmp_path / folder
    if folder == "empty":
        suite.mkdir()
    result = subprocess.run(["sh", str(REPOSITORY / "tests" / "fuzz" / "run_fuzzers.sh")], capture_output=True,
                            text=True, env=environment(suite), timeout=60)
    assert (result.returncode, MESSAGE.format(suite) in result.stderr) == (1, True), result.stderr
