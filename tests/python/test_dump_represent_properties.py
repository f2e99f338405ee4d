"""Properties of dumps(obj, represent=...): random trees shaped by random
descriptors (styles, tags, flow choices, comments with awkward text) read
back as the same values, and shared or recursive objects read back shared
through anchors."""

import random

import yaml
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quendrile as q

AWKWARD = ["", " ", "#", "# x", "a: b", "- item", "'q'", '"dq"', "\\", "\t", "é ü", "---", "...", "|", ">",
           "&a", "*a", "!t", "%x", "{", "]", ",", "\ufeff", "\U0001f600", "x ", " x"]
comment_texts = st.lists(st.sampled_from(AWKWARD), max_size=3).map("".join)
block_texts = st.lists(comment_texts, min_size=1, max_size=3).map("\n".join)

texts = st.one_of(
    st.text(max_size=12),
    st.sampled_from(["", "a\nb", "a\nb\n", "\n", " lead\nx", "x\n\n", "a\tb", "true", "12", "null", "- x",
                     "a: b", "#c", "'", '"', "\x85", "\u2028", "\x00", "\x7f", "\ufeffz", "a\r\nb"]),
)
scalars = st.one_of(st.none(), st.booleans(), st.integers(), st.floats(allow_nan=False), texts)


class Key(str):
    """A mapping key, so that the callable can tell keys from values."""


keys = texts.map(Key)
trees = st.recursive(
    scalars,
    lambda children: st.one_of(st.lists(children, max_size=4), st.dictionaries(keys, children, max_size=4)),
    max_leaves=20,
)

STYLES = ["auto", "plain", "single", "double", "literal", "folded"]


def pyyaml_reads(text):
    return yaml.load(text, Loader=yaml.CSafeLoader)


def style_keeps(text, style, option=0, reader=q.loads):
    """Whether an explicit style takes the text and the reader reads it back
    as it (a plain style is accepted for text such as 12 that reads back as a
    number)."""
    try:
        return reader(q.dumps(0, represent=lambda o: q.QuendrileScalar(text, style=style), option=option)) == text
    except (ValueError, yaml.YAMLError):
        return False


class RandomDescriptors:
    """A represent callable that answers each object with a random
    descriptor: a scalar of a random style (an explicit style only where it
    takes the text), a tag that keeps the value, a flow or block collection,
    comments of awkward text where a comment may stand."""

    def __init__(self, rng, comments, option, reader=q.loads):
        self.flow_style = bool(option & q.OPT_FLOW_STYLE)
        self.option = option
        self.reader = reader
        self.rng = rng
        self.comments = comments
        self.in_flow = set()  # ids of collections that stand in a flow collection
        self.root = True

    def comment_kwargs(self, allow_after):
        rng = self.rng
        kwargs = {}
        if rng.random() < 0.3:
            kwargs["comment"] = rng.choice(self.comments)
        if rng.random() < 0.3:
            kwargs["comment_before"] = rng.choice(self.comments) + "\n" + rng.choice(self.comments)
        if allow_after and rng.random() < 0.3:
            kwargs["comment_after"] = rng.choice(self.comments)
        return kwargs

    def __call__(self, obj):
        rng = self.rng
        is_root, self.root = self.root, False
        leave_alone = rng.random() < 0.3
        if isinstance(obj, (list, dict)):
            return self.collection(obj, is_root, leave_alone)
        if leave_alone:
            return None
        if isinstance(obj, Key):
            style = rng.choice(STYLES)
            kwargs = {"comment_before": rng.choice(self.comments)} if rng.random() < 0.3 else {}
            if not style_keeps(obj, style, self.option, self.reader):
                style = "auto"
            return q.QuendrileScalar(obj, style=style, **kwargs)
        if isinstance(obj, str):
            style = rng.choice(STYLES)
            if not style_keeps(obj, style, self.option, self.reader):
                style = "auto"
            tag = rng.choice([None, "!!str", "tag:yaml.org,2002:str"])
            return q.QuendrileScalar(obj, style=style, tag=tag, **self.comment_kwargs(is_root))
        if isinstance(obj, int) and not isinstance(obj, bool):
            return q.QuendrileScalar(str(obj), tag="!!int", **self.comment_kwargs(is_root))
        return None

    def collection(self, obj, is_root, leave_alone):
        rng = self.rng
        flow = None if leave_alone else rng.choice([None, True, False])
        is_flow = id(obj) in self.in_flow or flow is True or (flow is None and self.flow_style)
        if is_flow:
            members = obj.values() if isinstance(obj, dict) else obj
            self.in_flow.update(id(m) for m in members if isinstance(m, (list, dict)))
        if leave_alone:
            return None
        kwargs = self.comment_kwargs(is_root or (not is_flow and len(obj) > 0))
        if isinstance(obj, dict):
            return q.QuendrileMapping(list(obj.items()), flow=flow, tag=rng.choice([None, "!!map"]), **kwargs)
        return q.QuendrileSequence(obj, flow=flow, tag=rng.choice([None, "!!seq"]), **kwargs)


OPTIONS = [0, q.OPT_INDENT_4, q.OPT_INDENTLESS_SEQUENCES, q.OPT_FLOW_STYLE, q.OPT_SINGLE_QUOTES,
           q.OPT_NULL_AS_TILDE, q.OPT_NULL_AS_KEYWORD, q.OPT_SORT_KEYS, q.OPT_EXPLICIT_START | q.OPT_EXPLICIT_END]


def plain(value):
    """The value as loads gives it back: Key as str."""
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    return value


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(tree=trees, seed=st.integers(0, 2**32), comments=st.lists(comment_texts, min_size=1, max_size=4),
       option=st.sampled_from(OPTIONS), width=st.sampled_from([None, 0, 12, 40]))
def test_random_descriptors_reload_the_same_values(tree, seed, comments, option, width):
    text = q.dumps(tree, represent=RandomDescriptors(random.Random(seed), comments, option), option=option, width=width)
    assert q.loads(text) == plain(tree), text.decode()


YAML_1_1_TEXTS = st.sampled_from(["a\x85b", "\u2028", "x\u2029\ny", "\x85x\n", "a \u2028 b c d", "yes", "on",
                                  "1:30", "0o17", "1e5", "~", "<<", "=", "2001-12-14"])
yaml_1_1_trees = st.recursive(
    st.one_of(scalars, YAML_1_1_TEXTS, st.floats(allow_nan=False, allow_infinity=False)),
    lambda children: st.one_of(st.lists(children, max_size=4),
                               st.dictionaries(st.one_of(keys, YAML_1_1_TEXTS.map(Key)), children, max_size=4)),
    max_leaves=20,
)


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(tree=yaml_1_1_trees, seed=st.integers(0, 2**32), comments=st.lists(comment_texts, min_size=1, max_size=4),
       option=st.sampled_from([q.OPT_YAML_1_1, q.OPT_PYYAML_COMPAT]), extra=st.sampled_from([0, q.OPT_FLOW_STYLE]),
       width=st.sampled_from([None, 12]))
def test_yaml_1_1_output_reads_back_in_a_yaml_1_1_reader(tree, seed, comments, option, extra, width):
    """NEL, LS and PS are line breaks to a YAML 1.1 reader: the output must
    carry them escaped, and every other 1.1 reading must be kept apart."""
    represent = RandomDescriptors(random.Random(seed), comments, option | extra, pyyaml_reads)
    text = q.dumps(tree, represent=represent, option=option | extra, width=width)
    assert pyyaml_reads(text) == plain(tree), text.decode()


@settings(max_examples=200, deadline=None)
@given(tree=trees, comments=st.lists(block_texts, min_size=1, max_size=3))
def test_comments_are_written(tree, comments):
    """Every comment a descriptor carries is in the text."""

    def represent(obj):
        if isinstance(obj, (list, dict)) and not isinstance(obj, Key) and obj:
            kind = q.QuendrileMapping if isinstance(obj, dict) else q.QuendrileSequence
            items = list(obj.items()) if isinstance(obj, dict) else obj
            return kind(items, flow=False, comment_before=comments[0], comment_after=comments[-1])
        return None

    text = q.dumps({"root": tree}, represent=represent).decode()
    assert q.loads(text) == plain({"root": tree})
    if isinstance(tree, (list, dict)) and tree:
        for block in (comments[0], comments[-1]):
            lines = block.split("\n")[:-1] if block.endswith("\n") else block.split("\n") if block else []
            for line in lines:
                assert ("# " + line if line else "#") in text


# --- Shared and recursive objects ---------------------------------------------------


def shape(root):
    """The object graph with every container numbered at its first visit,
    so that two graphs compare equal exactly when they share the same way."""
    numbers = {}

    def walk(obj):
        if isinstance(obj, (list, dict)):
            if id(obj) in numbers:
                return ("ref", numbers[id(obj)])
            numbers[id(obj)] = len(numbers)
            if isinstance(obj, list):
                return ("list", [walk(item) for item in obj])
            return ("dict", [(key, walk(value)) for key, value in obj.items()])
        return obj

    return walk(root)


@st.composite
def shared_graphs(draw):
    """Containers that refer to each other by random choices: some shared,
    some containing their ancestors."""
    count = draw(st.integers(1, 6))
    containers = [[] if draw(st.booleans()) else {} for _ in range(count)]
    for index, container in enumerate(containers):
        for slot in range(draw(st.integers(0, 3))):
            target = draw(st.one_of(st.integers(0, count - 1), st.none()))
            member = containers[target] if target is not None else draw(st.integers(0, 9))
            if isinstance(container, list):
                container.append(member)
            else:
                container[f"k{index}_{slot}"] = member
    return containers[0]


@settings(max_examples=300, deadline=None)
@given(graph=shared_graphs(), option=st.sampled_from([0, q.OPT_FLOW_STYLE, q.OPT_SORT_KEYS]))
def test_shared_and_recursive_objects_keep_their_identity(graph, option):
    text = q.dumps(graph, represent=lambda o: None, option=option)
    loaded = yaml.load(text, Loader=yaml.SafeLoader)
    assert shape(loaded) == shape(graph), text.decode()
