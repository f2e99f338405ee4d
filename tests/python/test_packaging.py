"""What the source distribution leaves out: the build backend packs every file
of the tree that .gitignore does not name, so folders the README's build
steps fill must be named there."""

import pathlib

import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


@pytest.mark.parametrize("path", [
    "dist/quendrile-0.1.0-cp311-cp311-linux_x86_64.whl",
    "wheelhouse/quendrile-0.1.0-cp311-cp311-manylinux_2_35_x86_64.whl",
    "build-dev/CMakeCache.txt",
    "python/quendrile/_quendrile.cpython-311-x86_64-linux-gnu.so",
])
def test_build_outputs_stay_out_of_the_source_distribution(path):
    # The backend (scikit-build-core) reads .gitignore with pathspec.
    pathspec = pytest.importorskip("pathspec")
    ignored = pathspec.GitIgnoreSpec.from_lines((REPOSITORY / ".gitignore").read_text().splitlines())
    assert ignored.match_file(path)
