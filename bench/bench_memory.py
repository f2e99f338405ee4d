"""Peak memory of one load, in bytes per byte of input, road by road.

Each figure comes from a fresh interpreter that reads the text, resets its
peak resident set (writing 5 to /proc/self/clear_refs), loads once and
reports the growth of the peak (VmHWM) over the resident size before the
load, divided by the text's UTF-8 size. The result stays referenced, so
the figure holds the returned objects too. Texts: the round-trip
benchmark's commented configuration and the load benchmark's configuration
document (no comments); PyYAML's C loader and ruamel.yaml's round-trip
loader are the peers measured in the same run.

    PYTHONPATH=python python3 bench/bench_memory.py [--quick]
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

from bench_load import config_document, yaml_text
from bench_threads import document_text

CHILD = """
import sys
path, road = sys.argv[1:]
with open(path, encoding="utf-8") as handle:
    source = handle.read()
if road.startswith("quendrile"):
    import quendrile
    option = {"quendrile plain": 0, "quendrile round trip": quendrile.OPT_ROUND_TRIP,
              "quendrile annotated": quendrile.OPT_ANNOTATED,
              "quendrile annotated + numbers": quendrile.OPT_ANNOTATED | quendrile.OPT_ANNOTATE_NUMBERS}[road]
    load = lambda text: quendrile.loads(text, option=option)
elif road == "PyYAML CSafeLoader":
    import yaml
    load = lambda text: yaml.load(text, Loader=yaml.CSafeLoader)
else:
    import ruamel.yaml
    reader = ruamel.yaml.YAML()
    load = reader.load

def status(field):
    with open("/proc/self/status") as handle:
        for line in handle:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

with open("/proc/self/clear_refs", "w") as handle:
    handle.write("5")
before = status("VmRSS")
result = load(source)
print(status("VmHWM") - before)
"""

ROADS = ["quendrile plain", "quendrile round trip", "quendrile annotated", "PyYAML CSafeLoader",
         "ruamel.yaml round trip"]


def peak_growth(path, road):
    """The growth of the peak resident set of one load of the file at `path`
    by `road` (a name CHILD knows), in a fresh interpreter; None if it failed."""
    child = subprocess.run([sys.executable, "-c", CHILD, path, road], capture_output=True, text=True)
    if child.returncode != 0:
        return None
    return int(child.stdout.strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smaller texts, no ruamel.yaml")
    args = parser.parse_args()
    size = 2_000_000 if args.quick else 8_000_000
    texts = [
        ("commented configuration", document_text(0, size)),
        ("configuration document", yaml_text(config_document(random.Random(20261212), size))),
    ]
    roads = ROADS[:-1] if args.quick else ROADS
    print(f"  {'text':<26} {'road':<24} {'peak growth':>12} {'per input byte':>15}")
    with tempfile.TemporaryDirectory() as folder:
        for title, text in texts:
            path = os.path.join(folder, "input.yaml")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
            size = len(text.encode("utf-8"))
            for road in roads:
                growth = peak_growth(path, road)
                figure = "not available" if growth is None else f"{growth / size:12.1f}"
                shown = "-" if growth is None else f"{growth / 1e6:9.1f} MB"
                print(f"  {title:<26} {road:<24} {shown:>12} {figure:>15}")


if __name__ == "__main__":
    main()
