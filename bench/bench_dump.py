"""Dump speed of quendrile next to json, orjson, PyYAML's C dumper and ruamel.yaml.

Uses the generated data of bench_load.py (a configuration-like document of
about 2.3 MB as JSON, 700 deployment-like documents, a 300-byte document) plus
two flat shapes (numbers, long texts), checks that every writer's output reads
back as the same objects, then times the writers in the same run, interleaved
round by round so that load on the machine hits all of them alike, and prints
the best time of each with its ratio to json.dumps on the same objects.

    PYTHONPATH=python python3 bench/bench_dump.py [--quick]
"""

import argparse
import gc
import io
import json
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench_load  # noqa: E402  (the shared data generators)
import quendrile  # noqa: E402
from bench_load import orjson, ruamel, yaml  # noqa: E402  (the peers found there, or None)


def make_cases(quick):
    rng = random.Random(20261212)
    config = bench_load.config_document(rng, 600_000 if quick else 2_300_000)
    stream = [bench_load.deployment(rng, i) for i in range(100 if quick else 700)]
    count = 20_000 if quick else 100_000
    numbers = [rng.choice([rng.random() * 1e6, rng.randint(-10**9, 10**9)]) for _ in range(count)]
    texts = [" ".join(rng.choice(bench_load.WORDS) for _ in range(rng.randint(5, 40)))
             for _ in range(count // 10)]
    return [
        ("config document", config, 1),
        ("700 deployments, one call each", stream, 1),
        ("300-byte document x1000", bench_load.SMALL, 1000),
        (f"{count:,} numbers", numbers, 1),
        (f"{len(texts):,} long texts", texts, 1),
    ]


def per_document(function):
    """The stream case dumps each document on its own, as a service would."""
    return lambda documents: [function(d) for d in documents]


def writers(is_stream):
    """(name, kind, dump function, read-back function) for one case."""
    wrap = per_document if is_stream else (lambda f: f)
    unwrap = (lambda read: lambda texts: [read(t) for t in texts]) if is_stream else (lambda read: read)
    table = [
        ("json.dumps", "json", wrap(json.dumps), unwrap(json.loads)),
        ("quendrile.to_json", "json", wrap(quendrile.to_json), unwrap(json.loads)),
        ("quendrile.dumps", "yaml", wrap(quendrile.dumps), unwrap(quendrile.loads)),
    ]
    if orjson is not None:
        table.append(("orjson.dumps", "json", wrap(orjson.dumps), unwrap(orjson.loads)))
    if yaml is not None:
        def pyyaml_dump(obj):
            return yaml.dump(obj, Dumper=yaml.CSafeDumper, sort_keys=False, allow_unicode=True)

        table.append(("yaml CSafeDumper", "yaml", wrap(pyyaml_dump),
                      unwrap(lambda t: yaml.load(t, Loader=yaml.CSafeLoader))))
    if ruamel is not None:
        writer = ruamel.yaml.YAML(typ="safe", pure=True)

        def ruamel_dump(obj):
            buffer = io.BytesIO()
            writer.dump(obj, buffer)
            return buffer.getvalue()

        table.append(("ruamel.yaml (safe)", "yaml", wrap(ruamel_dump), unwrap(writer.load)))
    return table


def timed(function, argument, repeat):
    gc.collect()
    start = time.perf_counter()
    for _ in range(repeat):
        function(argument)
    return time.perf_counter() - start


def run_case(title, document, repeat, budget):
    rows = []
    for name, kind, dump, read in writers(title.startswith("700")):
        if read(dump(document)) != document:
            print(f"  {name:<20} output reads back differently; not timed")
            continue
        rows.append([name, kind, dump, float("inf"), 0.0])
    # Interleaved rounds: every writer once per round; slow writers drop out
    # once they have used the budget.
    for round_index in range(20):
        active = [row for row in rows if row[4] < budget or (round_index < 3 and row[4] < 10 * budget)]
        if not active:
            break
        for row in active:
            elapsed = timed(row[2], document, repeat)
            row[3] = min(row[3], elapsed)
            row[4] += elapsed
    baseline = next(row[3] for row in rows if row[0] == "json.dumps")
    print(f"\n{title}: {len(json.dumps(document)):,} bytes as JSON, {repeat} call(s) per round")
    for name, _kind, _dump, best, _spent in rows:
        print(f"  {name:<20} {best * 1000:10.2f} ms  {best / baseline:8.2f}x json.dumps")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smaller data, shorter timing")
    args = parser.parse_args()
    for title, document, repeat in make_cases(args.quick):
        run_case(title, document, repeat, budget=0.5 if args.quick else 2.0)


if __name__ == "__main__":
    main()
