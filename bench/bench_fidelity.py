"""One edit written back: the cost of splicing an edit into the loaded text.

On the commented 500 KB configuration file of bench_roundtrip.py, in one
run, on a document loaded once:
  - to_yaml() of the unedited document (the loaded text, copied),
  - one assignment of a leaf, then to_yaml() (the edit spliced in),
and the whole road, load + one edit + text, against ruamel.yaml's
round-trip load + edit + dump. Checks first that the edited text differs
from the loaded one in exactly the edited line, and ruamel.yaml's in how
many.

    PYTHONPATH=python:bench python3 bench/bench_fidelity.py [--quick]
"""

import argparse
import difflib
import io

import ruamel.yaml

import quendrile
from bench_load import best_time
from bench_roundtrip import config_text

RT = quendrile.OPT_ROUND_TRIP
SERVICE = "service_300"


def changed_lines(before, after):
    """Lines removed and lines added, as "-r/+a"."""
    diff = [line for line in difflib.unified_diff(before.splitlines(), after.splitlines(), lineterm="", n=0)
            if line[:3] not in ("+++", "---")]
    return f"-{sum(line[:1] == '-' for line in diff)}/+{sum(line[:1] == '+' for line in diff)}"


def ruamel_load_edit_dump(text):
    yaml = ruamel.yaml.YAML()
    data = yaml.load(text)
    data["services"][SERVICE]["replicas"] = 99
    out = io.StringIO()
    yaml.dump(data, out)
    return out.getvalue()


def quendrile_load_edit_dump(text):
    document = quendrile.loads(text, option=RT)
    document["services"][SERVICE]["replicas"] = 99
    return document.to_yaml()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="shorter timing")
    args = parser.parse_args()
    budget = 0.5 if args.quick else 2.0
    text = config_text(500_000)

    ours = quendrile_load_edit_dump(text).decode()
    theirs = ruamel_load_edit_dump(text)
    assert quendrile.loads(ours) == quendrile.loads(theirs)
    print(f"commented configuration file: {len(text):,} bytes")
    print(f"  lines changed by one edit: quendrile {changed_lines(text, ours)}, "
          f"ruamel.yaml {changed_lines(text, theirs)}")

    unedited = quendrile.loads(text, option=RT)
    edited = quendrile.loads(text, option=RT)
    counter = iter(range(10**9))

    def edit_and_write(document):
        document["services"][SERVICE]["replicas"] = next(counter)
        return document.to_yaml()

    times = {
        "to_yaml, unedited": best_time(lambda d: d.to_yaml(), unedited, 10, budget) / 10,
        "one edit + to_yaml": best_time(edit_and_write, edited, 10, budget) / 10,
        "loads(RT) + one edit + to_yaml": best_time(quendrile_load_edit_dump, text, 1, budget),
        "ruamel.yaml load + one edit + dump": best_time(ruamel_load_edit_dump, text, 1, budget * 3),
    }
    base = times["to_yaml, unedited"]
    peer = times["ruamel.yaml load + one edit + dump"]
    print(f"  {'':36s} {'time':>11s}   {'/ unedited':>10s}   {'ruamel / this':>13s}")
    for name, seconds in times.items():
        print(f"  {name:36s} {seconds * 1000:8.3f} ms   {seconds / base:9.2f}x   {peer / seconds:12.1f}x")


if __name__ == "__main__":
    main()
