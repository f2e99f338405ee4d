"""A chain of merge keys, each mapping merging the one before and adding a
key, next to PyYAML's C loader (yaml.CSafeLoader) on the same text.

    m0: &m0 {k0: 1}
    m1: &m1 {<<: *m0, k1: 1}
    ...

The loaded value holds n*(n+1)/2 entries, so a merge whose cost follows the
entries it produces takes time in n squared, as PyYAML does. Checks that every
road returns PyYAML's value, then times each in the same run (best round) and
prints the ratio to PyYAML.

    PYTHONPATH=python python3 bench/bench_merge_chain.py [--links 1000] [--rounds 5]
"""

import argparse
import os
import tempfile

import yaml

import quendrile
from bench_includes import best_of


def chain_text(links):
    return "".join(f"m{i}: &m{i} {{<<: *m{i - 1}, k{i}: 1}}\n" if i else "m0: &m0 {k0: 1}\n" for i in range(links))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--links", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    text = chain_text(args.links)
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "chain.yaml"), "w") as out:
            out.write(text)
        roads = {
            "plain": lambda: quendrile.loads(text),
            "annotated": lambda: quendrile.loads(text, option=quendrile.OPT_ANNOTATED),
            "YAML 1.1": lambda: quendrile.loads(text, option=quendrile.OPT_YAML_1_1),
            "includes": lambda: quendrile.loads("chain: !include chain.yaml\n", option=quendrile.OPT_INCLUDES,
                                                include_dir=directory)["chain"],
        }
        expected = yaml.load(text, Loader=yaml.CSafeLoader)
        for name, load in roads.items():
            assert load() == expected, f"{name}: not the value PyYAML loads"
        reference = best_of(args.rounds, lambda: yaml.load(text, Loader=yaml.CSafeLoader))
        print(f"{args.links} links, {len(text):,} bytes, {sum(map(len, expected.values())):,} entries loaded")
        print(f"{'PyYAML CSafeLoader':20} {reference * 1000:9.1f} ms")
        for name, load in roads.items():
            seconds = best_of(args.rounds, load)
            print(f"{'quendrile ' + name:20} {seconds * 1000:9.1f} ms  {seconds / reference:5.2f}x PyYAML")


if __name__ == "__main__":
    main()
