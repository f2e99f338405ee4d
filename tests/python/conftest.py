import os
import site
import subprocess
import sys

import pytest


@pytest.fixture
def run_in_fresh_interpreter():
    """Runs Python code in a new interpreter (for process-wide state such as
    the exception classes, which the module fetches once) and returns its
    completed process."""

    def run(code):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [package_root(), env.get("PYTHONPATH")]))
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)

    return run


@pytest.fixture(scope="session")
def mypy_strict(tmp_path_factory):
    """Runs `mypy --strict` over the given files against the stubs of the
    package under test and returns its completed process; one cache serves
    the session."""
    cache = tmp_path_factory.mktemp("mypy-cache")

    def run(paths):
        env = dict(os.environ)
        # A package installed into site-packages mypy finds by itself (and
        # refuses that folder on its search path); a development copy it is
        # shown.
        if package_root() not in site.getsitepackages():
            env["MYPYPATH"] = package_root()
        command = [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(cache), *map(str, paths)]
        return subprocess.run(command, capture_output=True, text=True, env=env, timeout=300)

    return run


def package_root():
    """The folder that holds the quendrile package under test."""
    return os.path.dirname(os.path.dirname(__import__("quendrile").__file__))
