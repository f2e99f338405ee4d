"""Cost of the represent road of quendrile.dumps next to its plain road.

Times dumps(obj) and dumps(obj, represent=lambda o: None) on the dump
benchmark's configuration objects (bench_dump.make_cases), in the same run,
interleaved round by round, after checking that both outputs read back as
the same objects, and prints the best time of each and their ratio.

    PYTHONPATH=python python3 bench/bench_represent.py [--quick]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench_dump  # noqa: E402  (cases and the timing helper)
import quendrile  # noqa: E402


def leave_alone(_obj):
    return None


def represent_road(obj):
    return quendrile.dumps(obj, represent=leave_alone)


def run_case(title, document, repeat, rounds):
    is_stream = title.startswith("700")
    roads = [("dumps", quendrile.dumps), ("dumps(represent=...)", represent_road)]
    if is_stream:
        roads = [(name, bench_dump.per_document(dump)) for name, dump in roads]
    for name, dump in roads:
        text = dump(document)
        back = [quendrile.loads(t) for t in text] if is_stream else quendrile.loads(text)
        assert back == document, f"{name} output reads back differently"
    best = {name: float("inf") for name, _ in roads}
    for _ in range(rounds):
        for name, dump in roads:
            best[name] = min(best[name], bench_dump.timed(dump, document, repeat))
    plain, represent = best["dumps"], best["dumps(represent=...)"]
    print(f"{title}: dumps {plain * 1000:.2f} ms, represent road {represent * 1000:.2f} ms, "
          f"ratio {represent / plain:.2f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smaller data, fewer rounds")
    args = parser.parse_args()
    for title, document, repeat in bench_dump.make_cases(args.quick):
        run_case(title, document, repeat, rounds=3 if args.quick else 10)


if __name__ == "__main__":
    main()
