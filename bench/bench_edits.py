"""Edits of large round-trip documents against ruamel.yaml's round-trip objects.

For a mapping of 1k, 10k and 100k keys (one document, "k{i}: {i}" lines)
loaded once by each library, in one run:
  - the cost of one assignment to an existing key, one addition of a new
    key, one deletion of a key (random positions), one `in` and one `len()`,
    each the best of several rounds of 1,000 operations;
  - the cost of deleting the middle item of a sequence of 1k, 10k and 100k
    items;
  - 10,000 assignments into the 100k-key mapping, and 10,000 additions;
  - 10,000 reads of a three-level path and 1,000 assignments plus one dump,
    on the commented configuration file of bench_roundtrip.py.
Every figure is checked against the other library's result before it counts.

    PYTHONPATH=python python3 bench/bench_edits.py [--quick] [--reads | --bulk]
"""

import argparse
import io
import random
import time

import ruamel.yaml

import quendrile
from bench_roundtrip import config_text, item_access

RT = quendrile.OPT_ROUND_TRIP
SIZES = (1_000, 10_000, 100_000)
OPERATIONS = 1_000


def mapping_text(size):
    return "".join(f"k{i}: {i}\n" for i in range(size))


def sequence_text(size):
    return "".join(f"- item {i}\n" for i in range(size))


def load_both(text):
    return quendrile.loads(text, option=RT), ruamel.yaml.YAML().load(text)


def timed(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def per_operation(run, rounds, count=OPERATIONS):
    """Best of `rounds` calls of run(round), in microseconds per operation."""
    return min(timed(lambda: run(r)) for r in range(rounds)) / count * 1e6


def best_round(rounds, run, restore, prepare=None):
    """Best time of run(r) over the rounds; prepare(r) and restore(r) run untimed around each."""
    best = float("inf")
    for r in range(rounds):
        if prepare:
            prepare(r)
        best = min(best, timed(lambda: run(r)))
        restore(r)
    return best


def mapping_costs(target, size, rounds, seed):
    """Microseconds per assign, add, delete, in and len on a mapping of `size` keys.

    Additions are removed and deletions put back (at the end) between rounds,
    untimed, so every round sees the same size; deletions take random keys,
    read once before their round."""
    rng = random.Random(seed)
    existing = [f"k{rng.randrange(size)}" for _ in range(OPERATIONS)]
    deletions = min(OPERATIONS, size // 10)
    doomed = [[f"k{i}" for i in rng.sample(range(size), deletions)] for _ in range(rounds)]

    def nothing(r):
        pass

    def assign(r):
        for i, key in enumerate(existing):
            target[key] = i

    def add(r):
        for i in range(OPERATIONS):
            target[f"new{r}_{i}"] = i

    def remove_added(r):
        for i in range(OPERATIONS):
            del target[f"new{r}_{i}"]

    def delete(r):
        for key in doomed[r]:
            del target[key]

    def touch(r):
        # The other operations repeat their keys, so their rounds after the
        # first find them in the caches; deletions take new keys each round.
        for key in doomed[r]:
            target[key]

    def put_back(r):
        for key in doomed[r]:
            target[key] = 0

    def contains(r):
        for key in existing:
            key in target

    def length(r):
        for _ in range(OPERATIONS):
            len(target)

    return {
        "assign": best_round(rounds, assign, nothing) / OPERATIONS * 1e6,
        "add": best_round(rounds, add, remove_added) / OPERATIONS * 1e6,
        "delete": best_round(rounds, delete, put_back, touch) / deletions * 1e6,
        "in": best_round(rounds, contains, nothing) / OPERATIONS * 1e6,
        "len()": best_round(rounds, length, nothing) / OPERATIONS * 1e6,
    }


def sequence_delete_cost(target, rounds):
    count = OPERATIONS // rounds

    def delete(r):
        for _ in range(count):
            del target[len(target) // 2]

    return min(timed(lambda r=r: delete(r)) for r in range(rounds)) / count * 1e6


def check_same(ours, theirs, size):
    assert ours.to_dict() == dict(theirs), f"documents of {size} keys differ"
    assert len(ours) == len(theirs) and ours.keys() == list(theirs.keys())


def per_edit_tables(rounds):
    print(f"per-operation cost, microseconds (best of {rounds} rounds of {OPERATIONS:,} operations;"
          " deletions: a tenth of the keys, at most 1,000, per round)")
    header = f"  {'operation':10s}" + "".join(f" {f'{size:,} keys':>26s}" for size in SIZES)
    print(header)
    print(f"  {'':10s}" + "".join(f" {'quendrile':>12s} {'ruamel':>13s}" for _ in SIZES))
    rows = {}
    for size in SIZES:
        ours, theirs = load_both(mapping_text(size))
        assert "k1" in ours  # the first lookup builds the mapping's key index, once
        mine = mapping_costs(ours, size, rounds, size)
        peer = mapping_costs(theirs, size, rounds, size)
        check_same(ours, theirs, size)
        for name in mine:
            rows.setdefault(name, []).append((mine[name], peer[name]))
    for name, cells in rows.items():
        print(f"  {name:10s}" + "".join(f" {a:12.2f} {b:13.2f}" for a, b in cells))
    print("  100k keys / 1k keys, quendrile: "
          + ", ".join(f"{name} {cells[-1][0] / cells[0][0]:.1f}x" for name, cells in rows.items()))

    cells = []
    for size in SIZES:
        ours, theirs = load_both(sequence_text(size))
        mine = sequence_delete_cost(ours, rounds)
        peer = sequence_delete_cost(theirs, rounds)
        assert ours.to_dict() == list(theirs)
        cells.append((mine, peer))
    print(f"  {'seq del':10s}" + "".join(f" {a:12.2f} {b:13.2f}" for a, b in cells))
    print(f"  delete from the middle of a sequence, 100k items / 1k items, quendrile: {cells[-1][0] / cells[0][0]:.1f}x")


def bulk_edits(rounds):
    """10,000 assignments and 10,000 additions into a 100k-key mapping."""
    text = mapping_text(100_000)
    names = [f"k{i}" for i in random.Random(7).sample(range(100_000), 10_000)]
    print(f"10,000 edits of a 100k-key mapping, milliseconds (best of {rounds} rounds, each on a fresh document;"
          " 'cold': the first edit builds the mapping's key index, 'indexed': one lookup before did)")
    for label, edit in (
        ("10,000 assignments", lambda target: [target.__setitem__(name, i) for i, name in enumerate(names)]),
        ("10,000 additions", lambda target: [target.__setitem__(f"n{i}", i) for i in range(10_000)]),
    ):
        cold, indexed, peer = float("inf"), float("inf"), float("inf")
        for _ in range(rounds):
            ours, theirs = load_both(text)
            cold = min(cold, timed(lambda: edit(ours)))
            peer = min(peer, timed(lambda: edit(theirs)))
            check_same(ours, theirs, "100k")
            ours = quendrile.loads(text, option=RT)
            assert "k0" in ours
            indexed = min(indexed, timed(lambda: edit(ours)))
        print(f"  {label:20s} quendrile cold {cold * 1000:7.2f} ms, indexed {indexed * 1000:7.2f} ms"
              f"   ruamel.yaml {peer * 1000:7.2f} ms   ruamel / this: {peer / cold:4.1f}x, {peer / indexed:4.1f}x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="fewer rounds")
    parser.add_argument("--reads", action="store_true", help="only the reads and assignments on the configuration file")
    parser.add_argument("--bulk", action="store_true", help="only the 10,000 edits of a 100k-key mapping")
    args = parser.parse_args()
    rounds = 2 if args.quick else 5
    if not (args.reads or args.bulk):
        per_edit_tables(rounds)
    if not args.reads:
        bulk_edits(1 if args.quick else 3)
    if not args.bulk:
        item_access(config_text(500_000), 3 if args.quick else 7)


if __name__ == "__main__":
    main()
