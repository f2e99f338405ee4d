"""The annotated road against the plain road over the YAML test suite and
over generated documents.

For every case, loads and loads_all with OPT_ANNOTATED (and with
OPT_ANNOTATE_NUMBERS too) must give the plain road's values, or raise the
plain road's exception class. Every annotated object must name a byte range
of the source that holds its node's text, with lines and columns that match
those offsets, inside the range of the container that holds it.
"""

import pytest
import yaml
from hypothesis import given, settings, strategies as st

import quendrile
from quendrile import (OPT_ANNOTATE_NUMBERS, OPT_ANNOTATED, QuendrileAnnotatedDict, QuendrileAnnotatedFloat,
                       QuendrileAnnotatedInt, QuendrileAnnotatedList, QuendrileAnnotatedStr)

from yaml_suite import suite_cases

ROADS = [OPT_ANNOTATED, OPT_ANNOTATED | OPT_ANNOTATE_NUMBERS]

ANNOTATED_SCALARS = (QuendrileAnnotatedStr, QuendrileAnnotatedInt, QuendrileAnnotatedFloat)


def plain_type(value):
    for annotated, base in ((QuendrileAnnotatedDict, dict), (QuendrileAnnotatedList, list),
                            (QuendrileAnnotatedStr, str), (QuendrileAnnotatedInt, int),
                            (QuendrileAnnotatedFloat, float)):
        if isinstance(value, annotated):
            return base
    return type(value)


def agrees(annotated, plain, numbers):
    """The annotated value is the plain one, container for container, with the
    annotated classes exactly where they belong."""
    # Integers beyond 64 bits stay plain ints even with numbers annotated; the
    # readers take a magnitude of at most 2**63 - 1, so -2**63 is one of them.
    small = type(plain) is int and -2**63 < plain < 2**63
    expected_class = {dict: QuendrileAnnotatedDict, list: QuendrileAnnotatedList, str: QuendrileAnnotatedStr,
                      int: QuendrileAnnotatedInt if numbers and small else int,
                      float: QuendrileAnnotatedFloat if numbers else float}.get(type(plain), type(plain))
    if type(annotated) is not expected_class:
        # An empty node tagged as a string ("!!str", "!") is a plain "".
        return type(annotated) is str and annotated == plain == ""
    if isinstance(plain, dict):
        return (list(annotated.keys()) == list(plain.keys())
                and all(agrees(annotated[k], plain[k], numbers) for k in plain))
    if isinstance(plain, list):
        return len(annotated) == len(plain) and all(agrees(a, p, numbers) for a, p in zip(annotated, plain))
    if isinstance(plain, float) and plain != plain:
        return annotated != annotated
    return annotated == plain


def line_column(source, offset):
    """1-based line and column (in characters) of a byte offset."""
    before = source[:offset]
    line_start = before.rfind(b"\n") + 1
    return before.count(b"\n") + 1, len(before[line_start:].decode("utf-8")) + 1


def position_problems(value, source, outer=None):
    """Every way the annotated objects under `value` misname their source.
    `outer` is the range of the enclosing container, None where objects may
    come from elsewhere (an alias yields its anchor's object)."""
    problems = []
    if isinstance(value, (QuendrileAnnotatedDict, QuendrileAnnotatedList, *ANNOTATED_SCALARS)):
        start, end = value.__offset__, value.__end_offset__
        where = f"{plain_type(value).__name__} {value!r:.40} at {start}..{end}"
        if not 0 <= start <= end <= len(source):
            return [f"{where}: outside the source"]
        if (value.__line__, value.__column__) != line_column(source, start):
            problems.append(f"{where}: start named {value.__line__}:{value.__column__}")
        if (value.__end_line__, value.__end_column__) != line_column(source, end):
            problems.append(f"{where}: end named {value.__end_line__}:{value.__end_column__}")
        if outer is not None and not outer[0] <= start <= end <= outer[1]:
            problems.append(f"{where}: outside its container {outer}")
        text = source[start:end].decode("utf-8")
        if isinstance(value, ANNOTATED_SCALARS):
            problems += scalar_text_problems(value, text, where)
        outer = outer and (start, end)
    if isinstance(value, dict):
        for key, item in value.items():
            problems += position_problems(key, source, outer) + position_problems(item, source, outer)
    elif isinstance(value, list):
        for item in value:
            problems += position_problems(item, source, outer)
    return problems


def scalar_text_problems(value, text, where):
    style = value.__style__
    if style == "plain":
        if isinstance(value, str) and text.split() != value.split():
            return [f"{where}: source text {text!r}"]
        if not isinstance(value, str) and quendrile.loads(text) != value:
            return [f"{where}: source text {text!r}"]
        return []
    opening = {"single": "'", "double": '"', "literal": "|", "folded": ">"}[style]
    if not text.startswith(opening) or (opening in "'\"" and not text.endswith(opening)):
        return [f"{where}: {style} scalar's source text {text!r}"]
    return []


def load_outcome(load, source, option=None):
    try:
        return "value", load(source, option=option)
    except Exception as error:  # noqa: BLE001 - the class is what is compared
        return "error", type(error)


def check_case(directory):
    """None when the annotated roads agree with the plain one, else why not."""
    source = (directory / "in.yaml").read_bytes()
    has_aliases = "=ALI" in (directory / "test.event").read_text(encoding="utf-8")
    everywhere = None if has_aliases else (0, len(source))
    problems = []
    for load in (quendrile.loads, quendrile.loads_all):
        plain_kind, plain = load_outcome(load, source)
        for option in ROADS:
            kind, annotated = load_outcome(load, source, option)
            label = f"{load.__name__} option={option}"
            if (kind, plain_kind) == ("error", "error"):
                if annotated is not plain:
                    problems.append(f"{label}: raised {annotated.__name__}, the plain road {plain.__name__}")
            elif kind != plain_kind:
                problems.append(f"{label}: {kind} {annotated!r:.80}, the plain road {plain_kind} {plain!r:.80}")
            else:
                # loads_all's list of documents is a plain list.
                documents = annotated if load is quendrile.loads_all else [annotated]
                expected = plain if load is quendrile.loads_all else [plain]
                numbers = bool(option & OPT_ANNOTATE_NUMBERS)
                same = len(documents) == len(expected) and all(
                    agrees(document, value, numbers) for document, value in zip(documents, expected))
                if not same:
                    problems.append(f"{label}: {annotated!r:.80} differs from {plain!r:.80}")
                for document in documents:
                    problems += [f"{label}: {p}" for p in position_problems(document, source, everywhere)]
    return "; ".join(problems) or None


def test_annotated_roads_agree_with_the_plain_road():
    failures = []
    for case_id, directory in suite_cases():
        problem = check_case(directory)
        if problem is not None:
            failures.append(f"{case_id}: {problem}")
    assert not failures, f"{len(failures)} cases differ:\n" + "\n".join(failures)


# Generated documents in the styles PyYAML writes: the same agreement and
# positions as over the suite.
scalars = st.one_of(st.none(), st.booleans(), st.integers(), st.floats(allow_nan=False),
                    st.text(st.characters(blacklist_categories=("Cs", "Cc")), max_size=12))
keys = st.one_of(st.text(st.characters(blacklist_categories=("Cs", "Cc")), max_size=8), st.integers())
documents = st.recursive(scalars, lambda inner: st.one_of(st.lists(inner, max_size=4),
                                                          st.dictionaries(keys, inner, max_size=4)), max_leaves=20)


@settings(max_examples=300, deadline=None)
@given(documents, st.sampled_from([False, True, None]), st.sampled_from([None, "'", '"']))
def test_generated_documents(document, flow_style, quote):
    source = yaml.dump(document, default_flow_style=flow_style, default_style=quote, allow_unicode=True,
                       width=40).encode("utf-8")
    plain = quendrile.loads(source)
    for option in ROADS:
        annotated = quendrile.loads(source, option=option)
        assert agrees(annotated, plain, bool(option & OPT_ANNOTATE_NUMBERS)), source
        assert position_problems(annotated, source, (0, len(source))) == [], source
