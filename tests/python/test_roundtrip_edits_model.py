"""Random edits of round-trip documents against a plain Python model.

The model keeps its own tree of nodes with anchors and aliases (an alias
means the latest definition of its name that is complete before it, in its
own document) and predicts every edit: its value afterwards, and whether the
edit must be refused because it would leave an alias meaning nothing. After
every step the document's value, and the value of its text loaded again,
must equal the model's.
"""

import copy
import math

import hypothesis.strategies as st
import pytest
from hypothesis import HealthCheck, event, settings
from hypothesis.stateful import RuleBasedStateMachine, initialize, invariant, rule

import quendrile

RT = quendrile.OPT_ROUND_TRIP

SINGLE_TEXTS = [
    "# config\n"
    "server:   # main\n"
    "  host: example.com\n"
    "  port: 8080\n"
    "  tags: [a, b]\n"
    "defaults: &defaults\n"
    "  retries: 3\n"
    "  timeout: 1.5\n"
    "prod:\n"
    "  settings: *defaults\n"
    "  name: \"prod\"\n"
    "items:\n"
    "  - &first one\n"
    "  - two\n"
    "  - *first\n"
    "empty:\n"
    "# end\n",
    "a: &x 1\nb: *x\nc: &x 2\nd: *x\ne: [*x, &y {f: g}]\nh: *y\n",
    "{p: [1, 2, {q: r}], s: &s [x], t: *s}\n",
    # Large enough for the key index, with a repeated key and a text that an
    # int key and a str key share.
    "".join(f"k{i}: {i}\n" for i in range(16)) + "a: &x first\n1: int\n'1': str\nk3: again\nb: *x\nseq: [1, 2]\n",
    # A repeated key whose shadowed value bears the anchor a later alias names.
    "a: &A1 {p: 1}\na: 2\nc: *A1\nl: &L [q]\nl: r\nm: [*L, *A1]\n",
]

MULTI_TEXTS = [
    "a: &x 1\nb: *x\n---\n- &x [1, 2]\n- *x\n---\nplain\n",
    "# one\nk: v\n---\n# two\nlist:\n  - 1\n  - &n null\n  - *n\n",
]

KEYS = ["a", "b", "c", "host", "z"]
NAMES = ["x", "y", "defaults", "first", "n", "s", "new"]
TEXTS = ["", "true", "null", "1", "a: b", "x#y", " lead", "it's", "multi\nline", "tab\there", "ü", "plain"]
COMMENTS = [None, "", "note", "two\nlines", "héllo"]

scalars = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(min_value=-(2**70), max_value=2**70),
    st.floats(allow_nan=False),
    st.sampled_from(TEXTS),
)
values = st.recursive(
    scalars,
    lambda children: st.one_of(
        st.lists(children, max_size=3),
        st.dictionaries(st.sampled_from(KEYS), children, max_size=3),
    ),
    max_leaves=6,
)


class Node:
    """One model node: scalar (a Python value), seq, map (list of [key, Node]) or alias."""

    def __init__(self, kind, value=None, anchor=None):
        self.kind = kind
        self.value = value
        self.anchor = anchor


def from_snapshot(snapshot):
    if snapshot.kind == "alias":
        return Node("alias", snapshot.value)
    if snapshot.kind == "sequence":
        return Node("seq", [from_snapshot(item) for item in snapshot.value], snapshot.anchor)
    if snapshot.kind == "mapping":
        return Node("map", [[key.value, from_snapshot(value)] for key, value in snapshot.value], snapshot.anchor)
    return Node("scalar", snapshot.value, snapshot.anchor)


def from_python(value):
    if isinstance(value, list):
        return Node("seq", [from_python(item) for item in value])
    if isinstance(value, dict):
        return Node("map", [[key, from_python(item)] for key, item in value.items()])
    return Node("scalar", value)


def evaluate(root):
    """The plain value of a document and the set of its dangling aliases."""
    complete = {}
    dangling = set()

    def walk(node):
        if node.kind == "alias":
            if node.value not in complete:
                dangling.add(id(node))
                return None
            return copy.deepcopy(complete[node.value])
        if node.kind == "seq":
            result = [walk(item) for item in node.value]
        elif node.kind == "map":
            result = {}
            for key, item in node.value:
                result[key] = walk(item)
        else:
            result = node.value
        if node.anchor is not None:
            complete[node.anchor] = result
        return result

    return walk(root), dangling


def same_value(a, b):
    """Equal with the same types at every level and dict entries in the same
    order: an assignment of such a value leaves the document as it is."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return len(a) == len(b) and all(
            same_value(ka, kb) and same_value(va, vb) for (ka, va), (kb, vb) in zip(a.items(), b.items())
        )
    if isinstance(a, list):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    if isinstance(a, float):
        return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))
    return a == b


def key_text(key):
    """The text of a scalar key as the texts here write it (int keys in
    decimal); None for keys no path step or membership test can name."""
    if isinstance(key, str):
        return key
    return str(key) if type(key) is int else None


def value_at(root, path):
    value = evaluate(root)[0]
    for step in path:
        value = value[step]
    return value


def preorder(node, path=()):
    """(path, node) of every node reachable by a path, skipping repeated keys' earlier entries."""
    yield path, node
    if node.kind == "seq":
        for i, item in enumerate(node.value):
            yield from preorder(item, path + (i,))
    elif node.kind == "map":
        last = {key: i for i, (key, _) in enumerate(node.value)}
        for i, (key, item) in enumerate(node.value):
            if last[key] == i and isinstance(key, str):
                yield from preorder(item, path + (key,))


def all_nodes(node):
    yield node
    if node.kind == "seq":
        for item in node.value:
            yield from all_nodes(item)
    elif node.kind == "map":
        for _, item in node.value:
            yield from all_nodes(item)


def definition_before(root, target, name):
    """What an alias at `target` would mean: (latest complete definition, any definition, inside own)."""
    state = {"definition": None, "any": False, "inside": False, "reached": False}
    open_definitions = []

    def walk(node):
        bears = node.anchor == name and node.kind != "alias"
        if bears:
            state["any"] = True
        if node is target:
            state["reached"] = True
            state["inside"] = bears or bool(open_definitions)
        if bears and not state["reached"]:
            open_definitions.append(node)
        children = []
        if node.kind == "seq":
            children = node.value
        elif node.kind == "map":
            children = [item for _, item in node.value]
        for child in children:
            walk(child)
        if bears and open_definitions and open_definitions[-1] is node:
            open_definitions.pop()
            if not state["reached"]:
                state["definition"] = node

    walk(root)
    return state["definition"], state["any"], state["inside"]


class DocumentEdits(RuleBasedStateMachine):
    texts = SINGLE_TEXTS

    @initialize(data=st.data())
    def load(self, data):
        self.multi = self.texts is MULTI_TEXTS
        text = data.draw(st.sampled_from(self.texts))
        self.document = quendrile.loads(text, option=RT)
        parts = [quendrile.loads(part, option=RT) for part in text.split("---\n")] if self.multi else [self.document]
        self.roots = [from_snapshot(part.to_tree()) for part in parts]
        self.held = []

    # -- addressing -------------------------------------------------------

    def doc_index(self, data):
        return data.draw(st.integers(0, len(self.roots) - 1)) if self.multi else 0

    def handle_index(self, data):
        """A document whose nodes handles reach: in a stream, item access gives a
        scalar document as its value, never as a view."""
        i = self.doc_index(data)
        if self.multi and self.roots[i].kind not in ("seq", "map"):
            return None
        return i

    def node_handle(self, i, path):
        node = self.document[i].node if self.multi else self.document.node
        for step in path:
            node = node[step]
        return node

    def view(self, i, path):
        """A view (or the document itself) to assign and delete through."""
        target = self.document[i] if self.multi else self.document
        for step in path:
            target = target[step]
        return target

    def model_node(self, i, path):
        node = self.roots[i]
        for step in path:
            if node.kind == "seq":
                node = node.value[step]
            else:
                node = [item for key, item in node.value if key == step][-1]
        return node

    def containers(self, i):
        return [(path, node) for path, node in preorder(self.roots[i]) if node.kind in ("seq", "map")]

    # -- checked application -----------------------------------------------

    def apply(self, i, edit, change_model, refusal_message="would remove anchor"):
        """Runs `edit` on the document and `change_model` on a copy of the model; a refusal
        must leave the document as it was and match a model edit that dangles an alias."""
        before_text = self.document.to_yaml()
        trial = copy.deepcopy(self.roots)
        _, dangling_before = evaluate(trial[i])
        survivors_before = {id(n) for n in all_nodes(trial[i])}
        change_model(trial)
        _, dangling_after = evaluate(trial[i])
        newly = {n for n in dangling_after - dangling_before if n in survivors_before}
        try:
            edit()
        except ValueError as error:
            assert refusal_message in str(error)
            assert newly, "refused an edit that breaks no alias"
            assert self.document.to_yaml() == before_text
            event("edit refused by the alias guard")
            return
        event("edit accepted")
        assert not newly, "accepted an edit that leaves an alias without its anchor"
        self.roots = trial

    # -- rules --------------------------------------------------------------

    @rule(data=st.data(), value=values)
    def assign(self, data, value):
        i = self.doc_index(data)
        if not self.containers(i):
            return
        path, container = data.draw(st.sampled_from(self.containers(i)))
        if container.kind == "seq":
            if not container.value:
                return
            key = data.draw(st.integers(0, len(container.value) - 1))
        else:
            key = data.draw(st.sampled_from(KEYS + [k for k, _ in container.value if isinstance(k, str)]))

        def change(roots):
            target = self.model_node_in(roots, i, path)
            current = value_at(roots[i], path)
            if (isinstance(current, list) or key in current) and same_value(current[key], value):
                return
            new = from_python(value)
            if target.kind == "seq":
                new.anchor = target.value[key].anchor
                target.value[key] = new
                return
            matches = [entry for entry in target.value if entry[0] == key]
            if matches:
                new.anchor = matches[-1][1].anchor
                matches[-1][1] = new
            else:
                target.value.append([key, new])

        def edit():
            self.view(i, path)[key] = value

        self.apply(i, edit, change)

    @rule(data=st.data(), value=values)
    def set_value(self, data, value):
        i = self.handle_index(data)
        if i is None:
            return
        path, _ = data.draw(st.sampled_from(list(preorder(self.roots[i]))))

        def change(roots):
            if same_value(value_at(roots[i], path), value):
                return
            target = self.model_node_in(roots, i, path)
            anchor = target.anchor
            new = from_python(value)
            target.kind, target.value, target.anchor = new.kind, new.value, anchor

        def edit():
            self.node_handle(i, path).value = value

        self.apply(i, edit, change)

    @rule(data=st.data())
    def delete(self, data):
        i = self.doc_index(data)
        if not self.containers(i):
            return
        path, container = data.draw(st.sampled_from(self.containers(i)))
        if not container.value:
            return
        if container.kind == "seq":
            key = data.draw(st.integers(0, len(container.value) - 1))
        else:
            key = data.draw(st.sampled_from([k for k, _ in container.value]))

        def change(roots):
            target = self.model_node_in(roots, i, path)
            if target.kind == "seq":
                del target.value[key]
            else:
                target.value[:] = [entry for entry in target.value if entry[0] != key]

        def edit():
            del self.view(i, path)[key]

        self.apply(i, edit, change)

    @rule(data=st.data(), name=st.one_of(st.none(), st.sampled_from(NAMES)))
    def set_anchor(self, data, name):
        i = self.handle_index(data)
        if i is None:
            return
        path, node = data.draw(st.sampled_from(list(preorder(self.roots[i]))))
        handle = self.node_handle(i, path)
        bearers = [n for n in all_nodes(self.roots[i]) if n.anchor == name]
        # A node that bears the name already (a later one of duplicate
        # anchors too) is set to what it has: nothing changes.
        if name is not None and bearers and node.anchor != name:
            with pytest.raises(ValueError, match="already used by another node"):
                handle.anchor = name
            return
        if name is not None and node.kind == "alias":
            with pytest.raises(ValueError, match="alias node"):
                handle.anchor = name
            return

        def change(roots):
            self.model_node_in(roots, i, path).anchor = name

        def edit():
            handle.anchor = name

        self.apply(i, edit, change)
        if handle.anchor != name:
            assert self.model_node(i, path).anchor == handle.anchor  # refused: unchanged

    @rule(data=st.data(), name=st.sampled_from(NAMES))
    def make_alias(self, data, name):
        i = self.handle_index(data)
        if i is None:
            return
        path, node = data.draw(st.sampled_from(list(preorder(self.roots[i]))))
        definition, any_definition, inside = definition_before(self.roots[i], node, name)
        handle = self.node_handle(i, path)
        if definition is None:
            expected = "no anchor" if not any_definition else "cycle" if inside else "must be defined before"
            with pytest.raises(ValueError, match=expected):
                handle.make_alias(name)
            return

        def change(roots):
            target = self.model_node_in(roots, i, path)
            target.kind, target.value, target.anchor = "alias", name, None

        self.apply(i, lambda: handle.make_alias(name), change)
        event("make_alias tried")

    @rule(data=st.data())
    def detach(self, data):
        i = self.handle_index(data)
        if i is None:
            return
        aliases = [(path, node) for path, node in preorder(self.roots[i]) if node.kind == "alias"]
        if not aliases:
            return
        path, node = data.draw(st.sampled_from(aliases))
        value, _ = evaluate_at(self.roots[i], node)
        handle = self.node_handle(i, path)
        if value is _MISSING:
            with pytest.raises(KeyError):
                handle.detach()
            return
        handle.detach()
        event("detached")
        replacement = from_python(value)
        node.kind, node.value, node.anchor = replacement.kind, replacement.value, None

    @rule(data=st.data(), text=st.sampled_from(COMMENTS), which=st.sampled_from(["comment", "comment_before", "comment_after"]))
    def set_comment(self, data, text, which):
        i = self.handle_index(data)
        if i is None:
            return
        path, node = data.draw(st.sampled_from(list(preorder(self.roots[i]))))
        handle = self.node_handle(i, path)
        if which == "comment" and text is not None and "\n" in text:
            with pytest.raises(ValueError, match="line break"):
                handle.comment = text
            return
        try:
            setattr(handle, which, text)
        except ValueError as error:
            # A root block collection has no line for a comment of its own.
            refused_root = which == "comment" and not path and "no line of its own" in str(error)
            assert refused_root or (which == "comment_after" and "only supported" in str(error))
            return
        if which == "comment":
            assert handle.comment == text

    @rule(data=st.data(), value=values)
    def replace_document(self, data, value):
        if not self.multi:
            return
        i = self.doc_index(data)

        def change(roots):
            if same_value(evaluate(roots[i])[0], value):
                return
            new = from_python(value)
            new.anchor = roots[i].anchor  # a replaced root stays its document, as through its node
            roots[i] = new

        def edit():
            self.document[i] = value

        self.apply(i, edit, change)

    @rule(data=st.data())
    def delete_document(self, data):
        if not self.multi or len(self.roots) <= 2:
            return
        i = self.doc_index(data)
        del self.document[i]
        del self.roots[i]

    @rule(data=st.data())
    def hold_handle(self, data):
        """Keeps a node handle that later steps check after every edit."""
        i = self.handle_index(data)
        if i is None:
            return
        path, _ = data.draw(st.sampled_from(list(preorder(self.roots[i]))))
        self.held = self.held[-3:] + [(i, path, self.node_handle(i, path))]

    def value_at(self, i, path):
        """The value a handle with this path reads, or _MISSING when it is stale.
        A key step addresses the last entry whose key has the step's text, so
        once '1' is deleted a handle made through it reads the int key 1's value."""
        if i >= len(self.roots):
            return _MISSING
        node = self.roots[i]
        keys = []
        for step in path:
            if node.kind == "seq" and isinstance(step, int) and step < len(node.value):
                keys.append(step)
                node = node.value[step]
                continue
            entries = [entry for entry in node.value if key_text(entry[0]) == step] if node.kind == "map" else []
            if not entries:
                return _MISSING
            key, node = entries[-1]
            keys.append(key)
        value = evaluate(self.roots[i])[0]
        for key in keys:
            value = value[key]
        return value

    def model_node_in(self, roots, i, path):
        saved = self.roots
        self.roots = roots
        try:
            return self.model_node(i, path)
        finally:
            self.roots = saved

    # -- agreement ---------------------------------------------------------

    @invariant()
    def agrees(self):
        if not hasattr(self, "document"):
            return
        expected = [evaluate(root)[0] for root in self.roots]
        if self.multi:
            assert self.document.to_dict() == expected
        else:
            assert self.document.to_dict() == expected[0]
        text = self.document.to_yaml()
        reloaded = quendrile.loads(text, option=RT)
        assert reloaded.to_dict() == (expected if self.multi else expected[0])
        plain = quendrile.loads_all(text)
        assert plain == expected
        for i, path, handle in self.held:
            value = self.value_at(i, path)
            if value is _MISSING:
                with pytest.raises(KeyError, match="stale node"):
                    handle.value
            else:
                assert handle.value == value
        for i in range(len(self.roots)):
            if self.multi and self.roots[i].kind not in ("seq", "map"):
                continue
            self.aliases_reach_their_targets(i)
            for path, node in self.containers(i):
                view = self.view(i, path)
                if node.kind == "seq":
                    assert len(view) == len(node.value)
                    continue
                keys = list(dict.fromkeys(key for key, _ in node.value))
                assert view.keys() == keys
                assert len(view) == len(keys)
                # membership goes by key text
                texts = {key_text(key) for key, _ in node.value}
                for key in KEYS + ["1"]:
                    assert (key in view) == (key in texts)

    def aliases_reach_their_targets(self, i):
        """Item access through an alias of a collection reads that
        collection, and the alias's handle names its target."""
        value = evaluate(self.roots[i])[0]
        for path, node in preorder(self.roots[i]):
            if node.kind != "alias":
                continue
            meant = value
            for step in path:
                meant = meant[step]
            if not isinstance(meant, (list, dict)):
                continue
            assert self.node_handle(i, path).target is not None
            view = self.view(i, path)
            assert len(view) == len(meant)
            if isinstance(meant, dict):
                assert view.keys() == list(meant)


_MISSING = object()


def evaluate_at(root, alias):
    """The value the alias means, or _MISSING when it means nothing."""
    complete = {}
    found = [_MISSING]

    def walk(node):
        if node is alias:
            if node.value in complete:
                found[0] = copy.deepcopy(complete[node.value])
        if node.kind == "alias":
            return copy.deepcopy(complete.get(node.value))
        if node.kind == "seq":
            result = [walk(item) for item in node.value]
        elif node.kind == "map":
            result = {}
            for key, item in node.value:
                result[key] = walk(item)
        else:
            result = node.value
        if node.anchor is not None:
            complete[node.anchor] = result
        return result

    walk(root)
    return found[0], None


class MultiDocumentEdits(DocumentEdits):
    texts = MULTI_TEXTS


EXAMPLES = 150
STEPS = 40

TestDocumentEdits = DocumentEdits.TestCase
TestDocumentEdits.settings = settings(
    max_examples=EXAMPLES, stateful_step_count=STEPS, deadline=None, suppress_health_check=list(HealthCheck)
)
TestMultiDocumentEdits = MultiDocumentEdits.TestCase
TestMultiDocumentEdits.settings = settings(
    max_examples=EXAMPLES, stateful_step_count=STEPS, deadline=None, suppress_health_check=list(HealthCheck)
)
