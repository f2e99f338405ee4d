"""Every Python snippet of the README runs as written: each in a fresh
interpreter, in a folder that holds the YAML files the README shows (a yaml
block whose first line is "# NAME" is the file NAME) and config.yaml. The
snippets pass `mypy --strict`, and the table of options names every option
the package exports."""

import pathlib
import re

import pytest

import quendrile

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


def test_readme_snippets_pass_mypy_strict(tmp_path, mypy_strict):
    paths = [tmp_path / f"readme_snippet_{i + 1}.py" for i in range(len(SNIPPETS))]
    for path, code in zip(paths, SNIPPETS):
        path.write_text(code)
    checked = mypy_strict(paths)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_the_table_of_options_names_every_exported_option():
    section = README.read_text().split("\n## Options\n", 1)[1].split("\n## ", 1)[0]
    in_table = re.findall(r"^\| `(OPT_\w+)` \|", section, re.MULTILINE)
    exported = [name for name in quendrile.__all__ if name.startswith("OPT_")]
    assert sorted(set(exported) - set(in_table)) == []
    assert sorted(set(in_table) - set(exported)) == []
