"""Round-trip documents against ruamel.yaml's round-trip mode.

On a commented configuration file of about 500 KB, in one run:
  - loads(OPT_ROUND_TRIP) then to_yaml() of the unchanged document,
  - the same with one value edited (a single YAML 1.1 form rewritten by
    OPT_UPGRADE_1_1, which marks it modified, so that the edit is written
    into the text as an assignment's is),
  - ruamel.yaml's round-trip load and dump of the same file,
and loads(OPT_ROUND_TRIP) against the plain loads; then, on documents loaded
once, item access and assignment against ruamel.yaml's round-trip objects:
  - 10,000 reads of a leaf, doc["services"][name]["replicas"], each read
    resolving its path again,
  - 1,000 assignments of such leaves followed by one to_yaml() (dump).

    PYTHONPATH=python python3 bench/bench_roundtrip.py [--quick]
"""

import argparse
import io
import random
import time

import ruamel.yaml

import quendrile
from bench_load import best_time

RT = quendrile.OPT_ROUND_TRIP


def service(rng, i):
    lines = [
        f"  # service {i}: {rng.choice(['frontend', 'backend', 'worker', 'cache'])} tier",
        f"  service_{i}:",
        f"    image: registry.example.com/team/app-{i}:{rng.randint(1, 40)}.{rng.randint(0, 9)}  # pinned",
        f"    replicas: {rng.randint(1, 12)}",
        f"    cpu: {rng.choice(['250m', '500m', '1', '2'])}",
        f"    timeout: {rng.uniform(0.5, 30):.2f}",
        "    enabled: true",
        "    env:",
    ]
    for k in range(rng.randint(2, 6)):
        lines.append(f"      - name: VAR_{k}  # variable {k}")
        lines.append(f"        value: \"{rng.choice(['on', 'off', 'value with spaces', 'x'])}{k}\"")
    lines += [
        "    ports: [80, 443, 8080]",
        "    description: >-",
        f"      Service number {i} of the configuration,",
        "      folded over two lines.",
        "",
    ]
    return "\n".join(lines) + "\n"


def config_text(size):
    rng = random.Random(16)
    parts = ["# Generated configuration for the round-trip benchmark.\n", "version: 3\n", "services:\n"]
    total = sum(map(len, parts))
    i = 0
    while total < size:
        part = service(rng, i)
        parts.append(part)
        total += len(part)
        i += 1
    parts.append("# end of file\n")
    return "".join(parts)


def ruamel_round_trip(text):
    yaml = ruamel.yaml.YAML()
    out = io.StringIO()
    yaml.dump(yaml.load(text), out)
    return out.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="shorter timing")
    args = parser.parse_args()
    budget = 0.5 if args.quick else 2.0
    text = config_text(500_000)
    # one value written the YAML 1.1 way: the upgrade rewrites exactly it
    edited = text.replace("version: 3\n", "version: 3\nlegacy: yes\n", 1)
    assert quendrile.loads(text, option=RT).to_yaml() == text.encode()
    rewritten = quendrile.loads(edited, option=RT | quendrile.OPT_UPGRADE_1_1).to_yaml()
    assert quendrile.loads(rewritten) == quendrile.loads(edited, option=quendrile.OPT_YAML_1_1)
    assert rewritten != edited.encode()

    times = {
        "ruamel.yaml round-trip load + dump": best_time(ruamel_round_trip, text, 1, budget * 3),
        "loads(RT) + to_yaml, unchanged": best_time(lambda t: quendrile.loads(t, option=RT).to_yaml(), text, 1, budget),
        "loads(RT) + to_yaml, one value edited": best_time(
            lambda t: quendrile.loads(t, option=RT | quendrile.OPT_UPGRADE_1_1).to_yaml(), edited, 1, budget),
        "loads(RT)": best_time(lambda t: quendrile.loads(t, option=RT), text, 1, budget),
        "plain loads": best_time(quendrile.loads, text, 1, budget),
    }
    print(f"commented configuration file: {len(text):,} bytes")
    ruamel_time = times["ruamel.yaml round-trip load + dump"]
    for name, seconds in times.items():
        print(f"  {name:40s} {seconds * 1000:9.2f} ms   ruamel / this: {ruamel_time / seconds:7.1f}x")
    print(f"  loads(RT) / plain loads: {times['loads(RT)'] / times['plain loads']:.2f}x")
    item_access(text, 3 if args.quick else 7)


def best_of(function, rounds):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def item_access(text, rounds):
    """Reads and assignments through item access, on documents loaded once."""
    yaml = ruamel.yaml.YAML()
    ruamel_doc = yaml.load(text)
    doc = quendrile.loads(text, option=RT)
    names = [f"service_{i}" for i in range(0, len(ruamel_doc["services"]), 7)]
    reads = [names[i % len(names)] for i in range(10_000)]
    writes = [names[i % len(names)] for i in range(1_000)]
    assert all(doc["services"][n]["replicas"] == ruamel_doc["services"][n]["replicas"] for n in names)

    def read_quendrile():
        for name in reads:
            doc["services"][name]["replicas"]

    def read_ruamel():
        for name in reads:
            ruamel_doc["services"][name]["replicas"]

    def write_quendrile():
        for i, name in enumerate(writes):
            doc["services"][name]["replicas"] = i
        return doc.to_yaml()

    def write_ruamel():
        for i, name in enumerate(writes):
            ruamel_doc["services"][name]["replicas"] = i
        out = io.StringIO()
        yaml.dump(ruamel_doc, out)
        return out.getvalue()

    assert quendrile.loads(write_quendrile()) == quendrile.loads(write_ruamel())
    print("item access on documents loaded once:")
    for label, ours, theirs in (
        ("10,000 reads of doc[section][name][key]", read_quendrile, read_ruamel),
        ("1,000 assignments + one to_yaml / dump", write_quendrile, write_ruamel),
    ):
        t_ours, t_theirs = best_of(ours, rounds), best_of(theirs, rounds)
        print(f"  {label:40s} quendrile {t_ours * 1000:8.2f} ms   ruamel.yaml {t_theirs * 1000:8.2f} ms"
              f"   ruamel / this: {t_theirs / t_ours:6.1f}x")


if __name__ == "__main__":
    main()
