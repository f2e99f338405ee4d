"""Schema validation speed: loads(text, schema=s) next to loads(text) alone,
and the validation step next to fastjsonschema's compiled validator on the
same data as Python objects, in the same run.

Uses the load benchmark's configuration document (about 3 MB of YAML) and a
schema that covers its whole structure: every service, section, list and
scalar is checked through $ref, patternProperties, propertyNames,
additionalProperties, anyOf, type and the string and number keywords.

    PYTHONPATH=python python3 bench/bench_schema.py [--quick]

The validation step is timed as loads(text, schema=s) less loads(text): on
the plain road it converts the schema and validates the Value tree that
loads returns. A document that fails is also timed: only then is the text
composed into syntax trees, to find the failing node's position.
"""

import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bench_load  # noqa: E402  (the data generator and timer of the load benchmark)
import quendrile  # noqa: E402

try:
    import fastjsonschema
except ImportError:
    fastjsonschema = None

SCHEMA = {
    "type": "object",
    "minProperties": 1,
    "patternProperties": {"^service_[0-9]+$": {"$ref": "#/definitions/section"}},
    "additionalProperties": False,
    "definitions": {
        "scalar": {
            "type": ["string", "integer", "number", "boolean", "null"],
            "maxLength": 200,
            "minimum": -1000000,
            "maximum": 100000000,
        },
        "section": {
            "type": "object",
            "minProperties": 1,
            "maxProperties": 20,
            "propertyNames": {"pattern": "^[a-z]+_[0-9]+$"},
            "additionalProperties": {
                "anyOf": [
                    {"$ref": "#/definitions/scalar"},
                    {"$ref": "#/definitions/section"},
                    {"type": "array", "minItems": 1,
                     "items": {"anyOf": [{"$ref": "#/definitions/scalar"}, {"$ref": "#/definitions/section"}]}},
                ]
            },
        },
    },
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="smaller data, shorter timing")
    args = parser.parse_args()
    if bench_load.yaml is None:
        sys.exit("PyYAML is needed to write the YAML form of the generated data")
    rng = random.Random(20261212)
    document = bench_load.config_document(rng, 600_000 if args.quick else 2_300_000)
    text = bench_load.yaml_text(document)
    budget = 0.5 if args.quick else 2.0

    if quendrile.loads(text, schema=SCHEMA) != document:
        sys.exit("loads with the schema gives a different result")
    # The last scalar of the text made too long: the document fails at its end,
    # so the failure road (composing the text for the position) is timed too.
    cut = text.rstrip("\n").rfind(": ") + 2
    failing = text[:cut] + "x" * 300 + "\n"
    try:
        quendrile.loads(failing, schema=SCHEMA)
        sys.exit("the failing document passes")
    except quendrile.exceptions.QuendrileSchemaError as error:
        failure = str(error)

    def fails(source):
        try:
            quendrile.loads(source, schema=SCHEMA)
        except quendrile.exceptions.QuendrileSchemaError:
            pass

    plain = bench_load.best_time(quendrile.loads, text, 1, budget)
    validated = bench_load.best_time(lambda t: quendrile.loads(t, schema=SCHEMA), text, 1, budget)
    failed = bench_load.best_time(fails, failing, 1, budget)
    step = validated - plain
    print(f"configuration document: YAML {len(text):,} bytes")
    print(f"  loads(text)                 {plain * 1000:9.2f} ms")
    print(f"  loads(text, schema=s)       {validated * 1000:9.2f} ms  {validated / plain:5.2f}x loads alone")
    print(f"  validation step (difference){step * 1000:9.2f} ms")
    print(f"  failing at its end          {failed * 1000:9.2f} ms  {failed / plain:5.2f}x loads alone")
    print(f"    ({failure})")
    if fastjsonschema is None:
        print("  fastjsonschema is not installed; no comparison")
        return
    validate = fastjsonschema.compile(SCHEMA)
    validate(document)
    peer = bench_load.best_time(validate, document, 1, budget)
    print(f"  fastjsonschema (compiled)   {peer * 1000:9.2f} ms  validation step {step / peer:5.2f}x its time")


if __name__ == "__main__":
    main()
