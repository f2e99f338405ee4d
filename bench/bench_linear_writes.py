"""Round-trip costs that grow with the input, against ruamel.yaml's round trip.

At 5,000, 20,000 and 100,000 entries or documents, in one run:
  - write: one key added to (or deleted from) a round-trip document, then
    to_yaml(), timed together; the document is loaded untimed before each
    round. Shapes: a one-line JSON object (`json.dumps` of "k{i}": i), a
    one-line flow sequence with one item deleted, flow mappings nested in a
    flow sequence with one entry added to one of them, and a pretty-printed
    JSON object; half the values of the one-line JSON object changed; and,
    through the view of every entry of a block mapping of small mappings,
    one key deleted, or one deleted and another added (the edits timed with
    the text);
  - loads_all: a stream of n small documents read with OPT_ROUND_TRIP,
    "--- a\\n" * n and "---\\n# c\\n" * n.
ruamel.yaml does the same edit and dump, or load_all, beside it up to
--ruamel-max (20,000 by default: its round-trip load is far slower, and the
load is outside what is timed but inside what the run waits for). Each
written text is checked to read back as the edited value before it counts.
The last column is the time at n over the time at the size before: linear
costs give about the ratio of the sizes (4, then 5).

    PYTHONPATH=python python3 bench/bench_linear_writes.py [--sizes 5000,20000] [--ruamel-max N]
"""

import argparse
import gc
import io
import json
import time

import ruamel.yaml

import quendrile

RT = quendrile.OPT_ROUND_TRIP
SIZES = (5_000, 20_000, 100_000)


def json_object(n):
    return json.dumps({f"k{i}": i for i in range(n)}) + "\n"


def flow_sequence(n):
    return "[" + ", ".join(str(i) for i in range(n)) + "]\n"


def nested_flow(n):
    return "all: [" + ", ".join(f"{{x: {i}, y: [{i}]}}" for i in range(n)) + "]\n"


def pretty_json(n):
    return json.dumps({f"k{i}": [i] for i in range(n)}, indent=2) + "\n"


def block_mappings(n):
    return "".join(f"k{i}:\n  a: 1\n  b: x  # c\n" for i in range(n))


def add_key(document):
    document["new_key"] = 1


def delete_key(document):
    del document["k7"]


def delete_item(document):
    del document[7]


def add_nested(document):
    document["all"][7]["z"] = 1


def delete_from_every_entry(document):
    for i in range(len(document)):
        del document[f"k{i}"]["b"]


def replace_in_every_entry(document):
    for i in range(len(document)):
        entry = document[f"k{i}"]
        del entry["b"]
        entry["c"] = 2


def change_every_other(document):
    for i in range(0, len(document), 2):
        document[f"k{i}"] = -i


# (name, text of n entries, the edit, which works on ruamel.yaml's objects too)
WRITES = [
    ("one-line JSON, key added", json_object, add_key),
    ("one-line JSON, key deleted", json_object, delete_key),
    ("flow sequence, item deleted", flow_sequence, delete_item),
    ("nested flow, key added", nested_flow, add_nested),
    ("pretty JSON, key added", pretty_json, add_key),
    ("one-line JSON, every other value changed", json_object, change_every_other),
    ("block mappings, a key deleted from each through its view", block_mappings, delete_from_every_entry),
    ("block mappings, a key deleted and one added in each", block_mappings, replace_in_every_entry),
]

STREAMS = [
    ("loads_all, '--- a' documents", lambda n: "--- a\n" * n),
    ("loads_all, '---' + comment documents", lambda n: "---\n# c\n" * n),
]


def ruamel_round_trip():
    yaml = ruamel.yaml.YAML()
    yaml.width = 1 << 30  # no folding: one line stays one line, as ours
    return yaml


def timed(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def best(rounds, prepare, run):
    """Best time of run(prepare()) over the rounds, prepare untimed; the
    cyclic collector is off while timing, as timeit has it, since its passes
    over every live object would otherwise be counted into the larger sizes."""
    times = []
    for _ in range(rounds):
        subject = prepare()
        gc.collect()
        gc.disable()
        try:
            elapsed, _ = timed(lambda: run(subject))
        finally:
            gc.enable()
        times.append(elapsed)
        del subject
    return min(times)


def quendrile_write(text, edit, rounds):
    def prepare():
        return quendrile.loads(text, option=RT)

    def run(document):
        edit(document)
        return document.to_yaml()

    document = prepare()
    written = run(document)
    assert quendrile.loads(written) == document.to_dict(), "written text reads back otherwise"
    return best(rounds, prepare, run)


def ruamel_write(text, edit, rounds):
    yaml = ruamel_round_trip()

    def run(data):
        edit(data)
        out = io.StringIO()
        yaml.dump(data, out)
        return out.getvalue()

    return best(rounds, lambda: yaml.load(text), run)


def quendrile_stream(text, count, rounds):
    documents = quendrile.loads_all(text, option=RT)
    assert len(documents) == count
    return best(rounds, lambda: text, lambda t: quendrile.loads_all(t, option=RT))


def ruamel_stream(text, count, rounds):
    yaml = ruamel_round_trip()
    assert len(list(yaml.load_all(text))) == count
    return best(rounds, lambda: text, lambda t: list(yaml.load_all(t)))


def rounds_for(n):
    return 5 if n <= 20_000 else 3


def ruamel_rounds_for(n):
    return 3 if n <= 5_000 else 1


def table(title, rows, sizes, ruamel_max):
    print(f"\n{title}: milliseconds (quendrile best of 5, 3 at 100k; ruamel.yaml best of 3, 1 above 5k)")
    header = "| cost | " + " | ".join(f"{n:,}: quendrile | ruamel" for n in sizes) + " | growth |"
    print(header)
    print("|---" * (2 + 2 * len(sizes)) + "|")
    for name, ours, theirs in rows:
        cells, times = [], []
        for n in sizes:
            mine = ours(n)
            times.append(mine)
            other = theirs(n) if n <= ruamel_max else None
            cells.append(f"{mine * 1e3:.2f} | " + (f"{other * 1e3:.1f}" if other is not None else "-"))
        growth = ", ".join(f"{later / earlier:.1f}x" for earlier, later in zip(times, times[1:]))
        print(f"| {name} | " + " | ".join(cells) + f" | {growth} |", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default=",".join(map(str, SIZES)), help="entries or documents, comma-separated")
    parser.add_argument("--ruamel-max", type=int, default=20_000, help="largest size ruamel.yaml runs at")
    args = parser.parse_args()
    sizes = [int(size) for size in args.sizes.split(",")]

    write_rows = [
        (
            name,
            lambda n, make=make, edit=edit: quendrile_write(make(n), edit, rounds_for(n)),
            lambda n, make=make, edit=edit: ruamel_write(make(n), edit, ruamel_rounds_for(n)),
        )
        for name, make, edit in WRITES
    ]
    table("One edit, then to_yaml() / dump", write_rows, sizes, args.ruamel_max)

    stream_rows = [
        (
            name,
            lambda n, make=make: quendrile_stream(make(n), n, rounds_for(n)),
            lambda n, make=make: ruamel_stream(make(n), n, ruamel_rounds_for(n)),
        )
        for name, make in STREAMS
    ]
    table("Round-trip load of a stream of n documents", stream_rows, sizes, args.ruamel_max)


if __name__ == "__main__":
    main()
