"""Include-enabled loads of a split configuration tree, next to a small
PyYAML loader (yaml.CSafeLoader with constructors for the same directives).

Generates a tree of about 300 files (one root, nested !include, two directory
includes, a secrets.yaml, !env_var), checks that both loaders return the same
objects, then times both in the same run (best round) and prints the ratio.

    PYTHONPATH=python python3 bench/bench_includes.py [--quick]
"""

import argparse
import gc
import os
import random
import tempfile
import time

import yaml

import quendrile

WORDS = ("alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
         "india", "juliet", "kilo", "lima", "metric", "node", "pool", "queue")


def service_text(rng, index):
    lines = [f"name: svc-{index}", f"replicas: {rng.randint(1, 9)}", f"limits: !include ../../limits/svc{index:03}.yaml",
             "env:", "  region: !env_var BENCH_REGION eu-west", f"  token: !secret token_{index % 10}",
             "ports:"]
    lines += [f"  - {{port: {rng.randint(1000, 9999)}, protocol: tcp}}" for _ in range(rng.randint(2, 5))]
    lines += ["labels:"] + [f"  {rng.choice(WORDS)}_{k}: {rng.choice(WORDS)}" for k in range(rng.randint(4, 10))]
    return "\n".join(lines) + "\n"


def generate(root, rng):
    def write(relative, text):
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text)

    write("main.yaml", "version: 3\nservices: !include_dir_named services\nrules: !include_dir_list rules\n"
                       "defaults: !include defaults/base.yaml\n")
    write("defaults/base.yaml", "timeout: 30\nretry: !include retry.yaml\n")
    write("defaults/retry.yaml", "attempts: 3\nbackoff: [1, 2, 4]\n")
    write("secrets.yaml", "".join(f"token_{i}: secret-{i:04}\n" for i in range(10)))
    for index in range(100):
        write(f"services/group{index % 5}/svc{index:03}.yaml", service_text(rng, index))
        write(f"limits/svc{index:03}.yaml", f"cpu: {rng.randint(1, 8)}\nmemory: {rng.randint(1, 64)}Gi\n")
    for index in range(90):
        write(f"rules/rule{index:03}.yaml",
              f"match: {rng.choice(WORDS)}\naction: {rng.choice(WORDS)}\npriority: {index}\n")
    return sum(len(files) for _, _, files in os.walk(root))


class PyYamlConfigLoader:
    """The directives as PyYAML constructors: each file loaded by its own
    CSafeLoader that knows the file's directory."""

    def __init__(self, root):
        self.root = root
        self.secrets = None

    def load_file(self, path):
        with open(path) as stream:
            return self.load_text(stream.read(), os.path.dirname(path))

    def load_text(self, text, directory):
        outer = self

        class Loader(yaml.CSafeLoader):
            pass

        def include(loader, node):
            return outer.load_file(os.path.join(directory, loader.construct_scalar(node)))

        def yaml_files(target):
            return sorted(name for name in os.listdir(target)
                          if not name.startswith(".") and name.rsplit(".", 1)[-1] in ("yaml", "yml")
                          and name != "secrets.yaml")

        def include_dir_named(loader, node):
            target = os.path.join(directory, loader.construct_scalar(node))
            out = {}
            for dirpath, dirnames, _ in sorted(os.walk(target)):
                dirnames.sort()
                for name in yaml_files(dirpath):
                    out[name.rsplit(".", 1)[0]] = outer.load_file(os.path.join(dirpath, name))
            return out

        def include_dir_list(loader, node):
            target = os.path.join(directory, loader.construct_scalar(node))
            return [outer.load_file(os.path.join(target, name)) for name in yaml_files(target)]

        def secret(loader, node):
            if outer.secrets is None:
                with open(os.path.join(outer.root, "secrets.yaml")) as stream:
                    outer.secrets = yaml.load(stream, Loader=yaml.CSafeLoader)
            return outer.secrets[loader.construct_scalar(node)]

        def env_var(loader, node):
            name, *default = loader.construct_scalar(node).split()
            return os.environ.get(name, " ".join(default))

        for tag, constructor in (("!include", include), ("!include_dir_named", include_dir_named),
                                 ("!include_dir_list", include_dir_list), ("!secret", secret),
                                 ("!env_var", env_var)):
            Loader.add_constructor(tag, constructor)
        return yaml.load(text, Loader=Loader)


def best_of(rounds, run):
    best = float("inf")
    for _ in range(rounds):
        gc.collect()
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    rounds = 3 if parser.parse_args().quick else 15
    with tempfile.TemporaryDirectory() as root:
        files = generate(root, random.Random(7))
        main_path = os.path.join(root, "main.yaml")
        with open(main_path) as stream:
            text = stream.read()
        option = quendrile.OPT_INCLUDES | quendrile.OPT_INCLUDE_DIR_RECURSIVE | quendrile.OPT_SECRETS \
            | quendrile.OPT_ENV_VAR

        def ours():
            return quendrile.loads(text, option=option, include_dir=root, root_path=main_path)

        def peer():
            return PyYamlConfigLoader(root).load_file(main_path)

        assert ours() == peer(), "the two loaders disagree"
        ours_time = best_of(rounds, ours)
        peer_time = best_of(rounds, peer)
        print(f"{files} files, {sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)} bytes")
        print("| loader | time | ratio |")
        print("|---|---|---|")
        print(f"| quendrile.loads | {ours_time * 1e3:.2f} ms | 1.00x |")
        print(f"| PyYAML CSafeLoader + constructors | {peer_time * 1e3:.2f} ms | {peer_time / ours_time:.1f}x |")


if __name__ == "__main__":
    main()
