"""Annotated loads next to the plain loads of the same text.

Times loads(..., option=OPT_ANNOTATED) (also with OPT_ANNOTATE_NUMBERS) on the
load benchmark's configuration document against the plain loads in the same
run, after checking that both give equal values, and measures the peak memory
of one load of each in fresh processes (growth of the peak resident set).

    PYTHONPATH=python python3 bench/bench_annotated.py [--quick]
"""

import argparse
import os
import sys
import tempfile

import bench_memory
import quendrile
from bench_load import best_time, make_cases

ROADS = [
    ("plain", 0),
    ("annotated", quendrile.OPT_ANNOTATED),
    ("annotated + numbers", quendrile.OPT_ANNOTATED | quendrile.OPT_ANNOTATE_NUMBERS),
]


def peak_growth(path, name):
    peak = bench_memory.peak_growth(path, "quendrile " + name)
    if peak is None:
        sys.exit(f"memory measurement of the {name} road failed")
    return peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smaller data, shorter timing")
    args = parser.parse_args()
    title, _shape, document, source, _json, _repeat = make_cases(args.quick)[0]
    print(f"{title}: YAML {len(source):,} bytes")
    times = {}
    for name, option in ROADS:
        if quendrile.loads(source, option=option) != document:
            sys.exit(f"{name} loads give a different result")
        times[name] = best_time(lambda text: quendrile.loads(text, option=option), source, 1,
                                0.5 if args.quick else 3.0)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "input.yaml")
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(source)
        peaks = {name: peak_growth(path, name) for name, _option in ROADS}
    print(f"  {'road':<22} {'time':>10} {'ratio':>7} {'peak growth':>13} {'ratio':>7}")
    for name, _option in ROADS:
        print(f"  {name:<22} {times[name] * 1000:8.1f} ms {times[name] / times['plain']:6.2f}x"
              f" {peaks[name] / 1e6:10.1f} MB {peaks[name] / peaks['plain']:6.2f}x")


if __name__ == "__main__":
    main()
