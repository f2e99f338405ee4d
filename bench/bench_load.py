"""Load speed and memory of quendrile next to json, orjson, PyYAML's C loader and ruamel.yaml.

Generates its own data (a configuration-like document of about 3 MB, a stream
of 700 deployment-like documents, a document of many distinct keys, a 300-byte
document), checks that every loader returns the same objects, then times each
loader in the same run and prints the times with their ratio to json.loads of
the same data as JSON.

    PYTHONPATH=python python3 bench/bench_load.py [--quick]

Peak memory is measured in fresh child processes: the growth of the peak
resident set during one load, less the size of the objects it returned
(traced with tracemalloc), per byte of input. The resident size a process
keeps after a 10 MB load is compared with what it keeps after json.loads of
the same data, and four threads loading large documents at once are timed
against one thread doing the four loads in turn.
"""

import argparse
import gc
import json
import os
import random
import subprocess
import sys
import tempfile
import threading
import time

import quendrile

try:
    import yaml
except ImportError:
    yaml = None
try:
    import ruamel.yaml
except ImportError:
    ruamel = None
try:
    import orjson
except ImportError:
    orjson = None

WORDS = ("alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
         "india", "juliet", "kilo", "lima", "metric", "node", "pool", "queue",
         "region", "service", "timeout", "upstream", "volume", "worker", "zone")


def text_value(rng):
    kind = rng.random()
    if kind < 0.5:
        return rng.choice(WORDS)
    if kind < 0.8:
        return " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 8)))
    if kind < 0.9:
        return f"/var/lib/{rng.choice(WORDS)}/{rng.choice(WORDS)}-{rng.randint(1, 999)}.conf"
    return f"https://{rng.choice(WORDS)}.example.com:{rng.randint(1000, 9999)}/{rng.choice(WORDS)}"


def scalar(rng):
    kind = rng.random()
    if kind < 0.4:
        return text_value(rng)
    if kind < 0.65:
        return rng.randint(-100000, 10000000)
    if kind < 0.8:
        return round(rng.uniform(0, 1000), 3)
    if kind < 0.95:
        return rng.random() < 0.5
    return None


def config_section(rng, depth):
    section = {}
    for index in range(rng.randint(4, 10)):
        key = f"{rng.choice(WORDS)}_{index}"
        roll = rng.random()
        if depth < 4 and roll < 0.25:
            section[key] = config_section(rng, depth + 1)
        elif roll < 0.4:
            section[key] = [scalar(rng) for _ in range(rng.randint(1, 6))]
        elif depth < 4 and roll < 0.45:
            section[key] = [config_section(rng, depth + 2) for _ in range(rng.randint(1, 3))]
        else:
            section[key] = scalar(rng)
    return section


def config_document(rng, target_bytes):
    """A top-level mapping of named services, grown until its JSON form reaches the target."""
    doc = {}
    size = 0
    while size < target_bytes:
        section = config_section(rng, 0)
        doc[f"service_{len(doc)}"] = section
        size += len(json.dumps(section))
    return doc


def distinct_keys_document(rng, target_bytes):
    """Records keyed by id, each with fields named after it: nearly every key occurs once."""
    doc = {}
    size = 0
    while size < target_bytes:
        record_id = f"{rng.choice(WORDS)}-{len(doc)}"
        record = {f"{record_id}.{field}": scalar(rng) for field in rng.sample(WORDS, 4)}
        doc[record_id] = record
        size += len(json.dumps(record)) + len(record_id) + 6
    return doc


def deployment(rng, index):
    name = f"{rng.choice(WORDS)}-{index}"
    return {
        "apiVersion": "apps/v1",
        "kind": "Deployment",
        "metadata": {"name": name, "namespace": rng.choice(WORDS),
                     "labels": {"app": name, "tier": rng.choice(("web", "api", "worker"))}},
        "spec": {
            "replicas": rng.randint(1, 12),
            "selector": {"matchLabels": {"app": name}},
            "template": {"spec": {"containers": [{
                "name": name,
                "image": f"registry.example.com/{name}:{rng.randint(1, 40)}.{rng.randint(0, 9)}",
                "ports": [{"containerPort": rng.randint(1000, 9000), "protocol": "TCP"}],
                "env": [{"name": f"{rng.choice(WORDS).upper()}_{i}", "value": text_value(rng)}
                        for i in range(rng.randint(1, 5))],
                "resources": {"limits": {"cpu": f"{rng.randint(1, 8)}00m", "memory": "512Mi"},
                              "requests": {"cpu": "100m", "memory": "128Mi"}},
                "readinessProbe": None if rng.random() < 0.3 else {
                    "httpGet": {"path": "/healthz", "port": 8080},
                    "periodSeconds": rng.randint(5, 30), "failureThreshold": 3.5},
                "privileged": False,
            }]}},
        },
    }


SMALL = {
    "name": "edge-cache", "enabled": True, "replicas": 3, "ratio": 0.75,
    "listen": ["0.0.0.0:8080", "[::]:8080"],
    "upstream": {"host": "origin.example.com", "port": 443, "timeout": 2.5, "retries": None},
    "labels": {"team": "platform", "tier": "edge"},
    "cache": {"size_mb": 256, "ttl_seconds": 300, "stale_while_revalidate": False},
    "owners": ["alice@example.com", "bob@example.com"],
}


def yaml_text(document):
    return yaml.dump(document, Dumper=yaml.CSafeDumper, sort_keys=False,
                     default_flow_style=False, width=100000)


def make_cases(quick):
    rng = random.Random(20261212)
    big = config_document(rng, 600_000 if quick else 2_300_000)
    stream = [deployment(rng, i) for i in range(100 if quick else 700)]
    keyed = distinct_keys_document(rng, 600_000 if quick else 2_300_000)
    return [
        ("config document", "one", big,
         yaml_text(big), json.dumps(big), 1),
        ("stream of deployments", "all", stream,
         yaml.dump_all(stream, Dumper=yaml.CSafeDumper, sort_keys=False,
                       default_flow_style=False, width=100000),
         json.dumps(stream), 1),
        ("many distinct keys", "one", keyed,
         yaml_text(keyed), json.dumps(keyed), 1),
        ("300-byte document x1000", "one", SMALL,
         yaml_text(SMALL), json.dumps(SMALL), 1000),
    ]


def loaders(shape):
    """(name, function of the YAML or JSON text) for one shape: a single document or a stream."""
    table = []
    if shape == "one":
        table.append(("quendrile.loads", False, quendrile.loads))
    else:
        table.append(("quendrile.loads_all", False, quendrile.loads_all))
    table.append(("json.loads", True, json.loads))
    if orjson is not None:
        table.append(("orjson.loads", True, orjson.loads))
    if yaml is not None:
        if shape == "one":
            table.append(("yaml CSafeLoader", False, lambda t: yaml.load(t, Loader=yaml.CSafeLoader)))
        else:
            table.append(("yaml CSafeLoader", False,
                          lambda t: list(yaml.load_all(t, Loader=yaml.CSafeLoader))))
    if ruamel is not None:
        reader = ruamel.yaml.YAML(typ="safe", pure=True)
        if shape == "one":
            table.append(("ruamel.yaml (safe)", False, reader.load))
        else:
            table.append(("ruamel.yaml (safe)", False, lambda t: list(reader.load_all(t))))
    return table


def best_time(function, argument, repeat, budget):
    """Best time of `repeat` calls in a row, over rounds run until the budget is spent."""
    best = float("inf")
    spent = 0.0
    rounds = 0
    while rounds < 3 or (spent < budget and rounds < 20):
        gc.collect()  # every round starts from the same collector state
        start = time.perf_counter()
        for _ in range(repeat):
            function(argument)
        elapsed = time.perf_counter() - start
        best = min(best, elapsed)
        spent += elapsed
        rounds += 1
        if elapsed > budget:
            break
    return best


def run_timings(cases, budget):
    for title, shape, document, yaml_source, json_source, repeat in cases:
        print(f"\n{title}: YAML {len(yaml_source):,} bytes, JSON {len(json_source):,} bytes,"
              f" {repeat} load(s) per round")
        rows = []
        for name, wants_json, function in loaders(shape):
            source = json_source if wants_json else yaml_source
            if function(source) != document:
                print(f"  {name:<22} gives a different result; not timed")
                continue
            rows.append((name, wants_json, best_time(function, source, repeat, budget)))
        baseline = next((seconds for _, wants_json, seconds in rows if wants_json), None)
        for name, _, seconds in rows:
            ratio = f"{seconds / baseline:7.2f}x json" if baseline else ""
            print(f"  {name:<22} {seconds * 1000:10.2f} ms  {ratio}")


# Runs in a fresh interpreter that imports nothing else, so that memory freed
# by earlier work cannot hide the growth. The peak resident set is reset just
# before the load (writing 5 to clear_refs), so the figure is the load's own.
MEMORY_CHILD = """
import sys, tracemalloc, quendrile
path, shape, measure = sys.argv[1:]
with open(path, encoding="utf-8") as handle:
    source = handle.read()
load = quendrile.loads if shape == "one" else quendrile.loads_all

def status(field):
    with open("/proc/self/status") as handle:
        for line in handle:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

if measure == "objects":
    tracemalloc.start()
    result = load(source)
    print(tracemalloc.get_traced_memory()[0])
else:
    with open("/proc/self/clear_refs", "w") as handle:
        handle.write("5")
    before = status("VmRSS")
    result = load(source)
    print(status("VmHWM") - before)
"""


def run_memory(cases):
    print("\npeak memory of one quendrile load (fresh process each):")
    with tempfile.TemporaryDirectory() as folder:
        for title, shape, _document, yaml_source, _json, _repeat in cases[:2]:
            path = os.path.join(folder, "input.yaml")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(yaml_source)
            figures = {}
            for measure in ("objects", "peak"):
                child = subprocess.run(
                    [sys.executable, "-c", MEMORY_CHILD, path, shape, measure],
                    capture_output=True, text=True)
                if child.returncode != 0:
                    sys.exit(f"memory measurement failed:\n{child.stderr}")
                figures[measure] = int(child.stdout.strip())
            size = len(yaml_source.encode("utf-8"))
            extra = figures["peak"] - figures["objects"]
            print(f"  {title:<22} input {size / 1e6:6.2f} MB, objects {figures['objects'] / 1e6:7.2f} MB,"
                  f" peak growth {figures['peak'] / 1e6:7.2f} MB,"
                  f" above the objects {extra / size:5.2f} bytes per input byte")


# Resident size of a fresh process after one load of the file, with the
# result still referenced.
RESIDENT_CHILD = """
import gc, json, sys, quendrile
path, loader = sys.argv[1:]
with open(path, encoding="utf-8") as handle:
    source = handle.read()
result = (json.loads if loader == "json" else quendrile.loads)(source)
gc.collect()
with open("/proc/self/status") as handle:
    print(next(int(line.split()[1]) * 1024 for line in handle if line.startswith("VmRSS:")))
"""


def run_resident(quick):
    rng = random.Random(7)
    document = config_document(rng, 2_000_000 if quick else 7_300_000)
    sources = {"quendrile": yaml_text(document), "json": json.dumps(document)}
    sizes = {}
    with tempfile.TemporaryDirectory() as folder:
        for loader, source in sources.items():
            path = os.path.join(folder, loader)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(source)
            child = subprocess.run([sys.executable, "-c", RESIDENT_CHILD, path, loader],
                                   capture_output=True, text=True)
            if child.returncode != 0:
                sys.exit(f"resident size measurement failed:\n{child.stderr}")
            sizes[loader] = int(child.stdout.strip())
    print(f"\nresident size after one load ({len(sources['quendrile']) / 1e6:.1f} MB YAML,"
          f" {len(sources['json']) / 1e6:.1f} MB JSON), fresh process each:")
    print(f"  after quendrile.loads {sizes['quendrile'] / 1e6:7.1f} MB, after json.loads"
          f" {sizes['json'] / 1e6:7.1f} MB, ratio {sizes['quendrile'] / sizes['json']:.2f}")


def run_threads(cases, rounds):
    """Four loads of the large document on four threads against the same four in turn."""
    _title, _shape, _document, source, _json, _repeat = cases[0]

    def in_turn():
        for _ in range(4):
            quendrile.loads(source)

    def at_once():
        threads = [threading.Thread(target=quendrile.loads, args=(source,)) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    best = {}
    for _ in range(rounds):
        for name, function in (("in turn", in_turn), ("at once", at_once)):
            gc.collect()
            start = time.perf_counter()
            function()
            best[name] = min(best.get(name, float("inf")), time.perf_counter() - start)
    print(f"\nfour loads of the config document: one thread in turn {best['in turn'] * 1000:.1f} ms,"
          f" four threads at once {best['at once'] * 1000:.1f} ms,"
          f" {best['in turn'] / best['at once']:.2f} times faster")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smaller data, shorter timing")
    args = parser.parse_args()
    if yaml is None:
        sys.exit("PyYAML is needed to write the YAML form of the generated data")
    if not getattr(yaml, "__with_libyaml__", False):
        print("note: PyYAML was built without libyaml; CSafeLoader is missing")
    cases = make_cases(args.quick)
    run_timings(cases, budget=0.5 if args.quick else 2.0)
    run_memory(cases)
    run_resident(args.quick)
    run_threads(cases, rounds=3 if args.quick else 10)


if __name__ == "__main__":
    main()
