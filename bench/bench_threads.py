"""Loads on several threads at once against the same loads in turn.

Each of four threads loads its own document of about 1 MB (the round-trip
benchmark's commented configuration, four seeds), first one after another on
one thread, then all four at once; the figure is how many times faster the
four threads finish. Roads: plain, OPT_ROUND_TRIP, OPT_ANNOTATED,
OPT_INCLUDES (the same text with no directive in it), and the re-emission
of an edited round-trip document by to_yaml(); PyYAML's C loader, which
holds the interpreter lock throughout, is the peer measured in the same run.

    PYTHONPATH=python python3 bench/bench_threads.py [--quick]
"""

import argparse
import gc
import os
import random
import threading
import time

import quendrile
from bench_roundtrip import service

try:
    import yaml
except ImportError:  # the peer row is left out
    yaml = None

THREADS = 4


def document_text(seed, size):
    rng = random.Random(seed)
    parts = ["# Generated configuration.\n", "version: 3\n", "services:\n"]
    total = sum(map(len, parts))
    while total < size:
        parts.append(service(rng, len(parts)))
        total += len(parts[-1])
    return "".join(parts)


def edited_document(text):
    document = quendrile.loads(text, option=quendrile.OPT_ROUND_TRIP)
    document["version"] = 4  # one edit: to_yaml() re-emits the whole stream
    return document


def roads(folder):
    rows = [
        ("plain", lambda text: quendrile.loads(text)),
        ("round trip", lambda text: quendrile.loads(text, option=quendrile.OPT_ROUND_TRIP)),
        ("annotated", lambda text: quendrile.loads(text, option=quendrile.OPT_ANNOTATED)),
        ("includes", lambda text: quendrile.loads(text, option=quendrile.OPT_INCLUDES, include_dir=folder)),
        ("to_yaml() of an edit", None),
    ]
    if yaml is not None and getattr(yaml, "__with_libyaml__", False):
        rows.append(("PyYAML CSafeLoader", lambda text: yaml.load(text, Loader=yaml.CSafeLoader)))
    return rows


def timed(work, arguments, threaded):
    gc.collect()
    start = time.perf_counter()
    if threaded:
        threads = [threading.Thread(target=work, args=(argument,)) for argument in arguments]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    else:
        for argument in arguments:
            work(argument)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="fewer rounds")
    args = parser.parse_args()
    rounds = 3 if args.quick else 10
    texts = [document_text(seed, 1_000_000) for seed in range(THREADS)]
    print(f"{THREADS} documents of {len(texts[0]):,} to {max(map(len, texts)):,} bytes, {os.cpu_count()} cores;"
          f" best of {rounds} rounds")
    print(f"  {'road':<24} {'in turn':>10} {'at once':>10} {'speed-up':>9}")
    folder = os.getcwd()
    for name, load in roads(folder):
        arguments = texts
        work = load
        if load is None:
            arguments = [edited_document(text) for text in texts]
            work = lambda document: document.to_yaml()  # noqa: E731
        best = {True: float("inf"), False: float("inf")}
        for _ in range(rounds):
            for threaded in (False, True):
                best[threaded] = min(best[threaded], timed(work, arguments, threaded))
        print(f"  {name:<24} {best[False] * 1000:7.1f} ms {best[True] * 1000:7.1f} ms"
              f" {best[False] / best[True]:8.2f}x")


if __name__ == "__main__":
    main()
