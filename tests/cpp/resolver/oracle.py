"""Oracle answers for the resolver's differential tests.

Usage: oracle.py MODE INPUT OUTPUT. INPUT holds one case per line; OUTPUT
receives one answer per line, in the same order.

Modes:
  float      float(text) as repr, "nan", or "err"
  repr       a finite double in hexadecimal ("0x1.8p+0"): the digits of
             repr(abs(x)) without leading and trailing zeros, a space, and
             the power of ten of the first digit ("15 0" for 1.5)
  int        "RADIX DIGITS": int(DIGITS, RADIX) in decimal, or "err"
  pyyaml     PyYAML's safe resolution of a plain scalar: null, bool:true,
             int:N, float:REPR, str, merge, timestamp, or err:KIND when
             PyYAML resolves a tag but its constructor fails
  timestamp  PyYAML's timestamp reading: the canonical text, or "none"
"""

import datetime
import math
import sys

sys.set_int_max_str_digits(0)


def float_answer(text):
    try:
        value = float(text)
    except ValueError:
        return "err"
    return "nan" if math.isnan(value) else repr(value)


def repr_answer(line):
    digits, exponent = repr_digits(abs(float.fromhex(line)))
    return "%s %d" % (digits, exponent)


def repr_digits(value):
    mantissa, _, exponent = repr(value).partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = (whole + fraction).lstrip("0")
    if not digits.strip("0"):
        return "0", 0
    # The first non-zero digit stands len(whole) - 1 places left of the
    # point, less the leading zeros it came after.
    leading_zeros = len(whole + fraction) - len(digits)
    first = len(whole) - 1 - leading_zeros + int(exponent or 0)
    return digits.rstrip("0"), first


def int_answer(line):
    radix, digits = line.split(" ", 1)
    try:
        return str(int(digits, int(radix)))
    except ValueError:
        return "err"


def pyyaml_answers(texts):
    import yaml

    loader = yaml.SafeLoader("")
    tags = {
        "tag:yaml.org,2002:null": "null",
        "tag:yaml.org,2002:bool": "bool",
        "tag:yaml.org,2002:int": "int",
        "tag:yaml.org,2002:float": "float",
        "tag:yaml.org,2002:str": "str",
        "tag:yaml.org,2002:merge": "merge",
        "tag:yaml.org,2002:timestamp": "timestamp",
    }
    for text in texts:
        tag = loader.resolve(yaml.ScalarNode, text, (True, False))
        kind = tags.get(tag, "other:" + tag)
        if kind in ("str", "merge", "timestamp", "null") or kind.startswith("other"):
            yield kind
            continue
        try:
            value = loader.construct_object(yaml.ScalarNode(tag, text))
        except Exception:
            yield "err:" + kind
            continue
        if kind == "bool":
            yield "bool:true" if value else "bool:false"
        elif kind == "int":
            yield "int:%d" % value if -(2**63) <= value < 2**63 else "bigint"
        else:
            yield "float:nan" if math.isnan(value) else "float:" + repr(value)


def canonical_timestamp(value):
    if not isinstance(value, datetime.datetime):
        return "%04d-%02d-%02d" % (value.year, value.month, value.day)
    text = "%04d-%02d-%02dT%02d:%02d:%02d" % (
        value.year, value.month, value.day, value.hour, value.minute, value.second)
    if value.microsecond:
        text += ".%06d" % value.microsecond
    if value.tzinfo is not None:
        minutes = int(value.utcoffset().total_seconds()) // 60
        sign = "-" if minutes < 0 else "+"
        text += "%s%02d:%02d" % (sign, abs(minutes) // 60, abs(minutes) % 60)
    return text


def timestamp_answers(texts):
    import yaml

    loader = yaml.SafeLoader("")
    for text in texts:
        tag = loader.resolve(yaml.ScalarNode, text, (True, False))
        if tag != "tag:yaml.org,2002:timestamp":
            yield "none"
            continue
        try:
            value = loader.construct_object(yaml.ScalarNode(tag, text))
        except Exception:
            yield "none"
            continue
        yield canonical_timestamp(value)


def main():
    mode, source, target = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")[:-1]
    if mode == "float":
        answers = map(float_answer, lines)
    elif mode == "repr":
        answers = map(repr_answer, lines)
    elif mode == "int":
        answers = map(int_answer, lines)
    elif mode == "pyyaml":
        answers = pyyaml_answers(lines)
    elif mode == "timestamp":
        answers = timestamp_answers(lines)
    else:
        raise SystemExit("unknown mode " + mode)
    with open(target, "w", encoding="utf-8") as f:
        for answer in answers:
            f.write(answer + "\n")


if __name__ == "__main__":
    main()
