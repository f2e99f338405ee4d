"""Every Python snippet of the README runs as written: each in a fresh
interpreter, in a folder that holds the YAML files the README shows (a yaml
block whose first line is "# NAME" is the file NAME) and config.yaml."""

import pathlib
import re

import pytest

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"
BLOCKS = re.findall(r"^```(\w+)\n(.*?)^```$", README.read_text(), re.MULTILINE | re.DOTALL)
SNIPPETS = [code for language, code in BLOCKS if language == "python"]
SHOWN_FILES = {
    match.group(1): code
    for language, code in BLOCKS
    if language == "yaml" and (match := re.match(r"# (\S+)\n", code))
}


def test_the_readme_has_snippets_and_files():
    assert SNIPPETS and SHOWN_FILES


@pytest.mark.parametrize("code", SNIPPETS, ids=[f"snippet {i + 1}" for i in range(len(SNIPPETS))])
def test_readme_snippet_runs(code, tmp_path, run_in_fresh_interpreter):
    (tmp_path / "config.yaml").write_text("name: demo\nports: [80, 443]\n")
    for name, text in SHOWN_FILES.items():
        (tmp_path / name).write_text(text)
    ran = run_in_fresh_interpreter(f"import os; os.chdir({str(tmp_path)!r})\n{code}")
    assert ran.returncode == 0, ran.stderr
