import os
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
        package_root = os.path.dirname(os.path.dirname(__import__("quendrile").__file__))
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [package_root, env.get("PYTHONPATH")]))
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)

    return run
