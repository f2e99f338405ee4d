"""The type stubs against what the module really returns.

stubtest sees the parameters of the extension's functions but not what they
return, so each function, method and property of the stubs is called here
once and its result checked against the return annotation read from the stub
file itself: a stub that promises the wrong type fails here as it would fail
a caller's `mypy --strict`. Each callback keyword is checked the same way:
the arguments a real call gives the callback against the parameters of its
Callable annotation."""

import ast
import collections.abc
import datetime
import os
import pathlib
import types
import typing

import pytest

import quendrile
from quendrile import _annotated, _quendrile

STUB_DIR = pathlib.Path(quendrile.__file__).parent
STUBS = {"_quendrile.pyi": _quendrile, "_annotated.pyi": _annotated}


def stub_namespace(tree, module):
    """The names the stub's annotations use, bound to the real objects: the
    module's classes, typing's names and the stub's own type aliases."""
    namespace = {name: getattr(typing, name) for name in dir(typing) if not name.startswith("_")}
    namespace.update(os=os, SupportsIndex=typing.SupportsIndex)
    namespace.update({name: getattr(collections.abc, name) for name in ("Callable", "Iterable", "Mapping", "Sequence")})
    namespace.update({name: getattr(module, name) for name in dir(module) if not name.startswith("__")})
    for statement in tree.body:
        if isinstance(statement, ast.Assign) and statement.targets[0].id.startswith("_"):
            namespace[statement.targets[0].id] = eval(ast.unparse(statement.value), namespace)
    return namespace


def is_setter(function):
    return any(isinstance(d, ast.Attribute) and d.attr in ("setter", "deleter") for d in function.decorator_list)


def stub_returns():
    """{"Class.member" or "function": return annotation} for every definition
    of the stubs; a class lists its stub bases' members as its own."""
    returns = {}
    for file_name, module in STUBS.items():
        tree = ast.parse((STUB_DIR / file_name).read_text())
        namespace = stub_namespace(tree, module)
        classes = {c.name: c for c in tree.body if isinstance(c, ast.ClassDef)}

        def members(cls):
            for base in cls.bases:
                if isinstance(base, ast.Name) and base.id in classes:
                    yield from members(classes[base.id])
            yield from (f for f in cls.body if isinstance(f, ast.FunctionDef) and not is_setter(f))

        for statement in tree.body:
            if isinstance(statement, ast.FunctionDef):
                returns[statement.name] = eval(ast.unparse(statement.returns), namespace)
            elif isinstance(statement, ast.ClassDef) and not statement.name.startswith("_"):
                for function in members(statement):
                    annotation = eval(ast.unparse(function.returns), namespace)
                    returns[f"{statement.name}.{function.name}"] = annotation
    return returns


def conforms(value, annotation):
    """Whether value is of the annotated type, items of containers included."""
    if annotation is typing.Any:
        return True
    if annotation is None or annotation is type(None):
        return value is None
    origin, args = typing.get_origin(annotation), typing.get_args(annotation)
    if origin in (typing.Union, types.UnionType):
        return any(conforms(value, arg) for arg in args)
    if origin is typing.Literal:
        return value in args
    if origin is None:
        return isinstance(value, annotation)
    if not isinstance(value, origin):
        return False
    if origin is list:
        return all(conforms(item, args[0]) for item in value)
    if origin is dict:
        return all(conforms(k, args[0]) and conforms(v, args[1]) for k, v in value.items())
    if origin is tuple:
        if len(args) == 2 and args[1] is Ellipsis:
            return all(conforms(item, args[0]) for item in value)
        return len(value) == len(args) and all(map(conforms, value, args))
    raise AssertionError(f"the checker does not know {annotation!r}")


@pytest.fixture(scope="module")
def world(tmp_path_factory):
    """One object of every kind the stubs describe."""
    root = tmp_path_factory.mktemp("stubs")
    (root / "server.yaml").write_text("port: 8080\n")
    main = root / "main.yaml"
    main.write_text("base: &b {k: 1}\nref: *b\nl: [a, b]\nserver: !include server.yaml\n")
    options = quendrile.OPT_ROUND_TRIP | quendrile.OPT_INCLUDES
    doc = quendrile.loads(main.read_bytes(), option=options, include_dir=root, root_path=main)
    doc.set_origin(main)
    annotated = quendrile.loads("m: {a: 1}\nl: [x]\ns: text\ni: 3\nf: 1.5\n",
                                option=quendrile.OPT_ANNOTATED | quendrile.OPT_ANNOTATE_NUMBERS)
    return types.SimpleNamespace(
        root=root,
        doc=doc,
        view=doc["base"],
        sequence_view=doc["l"],
        node=doc.node["base"],
        alias=doc.node["ref"],
        tree=doc.to_tree(),
        tag=quendrile.QuendrileTag("!t", 1),
        annotated_dict=annotated["m"],
        annotated_list=annotated["l"],
        annotated_str=annotated["s"],
        annotated_int=annotated["i"],
        annotated_float=annotated["f"],
        scalar=quendrile.QuendrileScalar("v", comment="c"),
        sequence=quendrile.QuendrileSequence([1], flow=True),
        mapping=quendrile.QuendrileMapping([("a", 1)], tag="!m"),
    )


def attribute_cases(class_name, attribute, names):
    """Reads of the properties `names` of the world's object `attribute`."""
    return {f"{class_name}.{n}": (lambda w, n=n: getattr(getattr(w, attribute), n)) for n in names}


LOCATION = ("__line__", "__column__", "__file__", "__end_line__", "__end_column__", "__offset__",
            "__end_offset__", "__source_tag__", "__source_target__", "is_secret", "is_env_var", "is_include")


def annotated_scalar_cases(class_name, attribute):
    cases = attribute_cases(class_name, attribute, LOCATION + ("__style__",))
    cases[f"{class_name}.__reduce__"] = lambda w: getattr(w, attribute).__reduce__()
    return cases


def located_collection_cases(class_name, attribute):
    cases = attribute_cases(class_name, attribute, LOCATION)
    cases[f"{class_name}.__setstate__"] = lambda w: getattr(w, attribute).__setstate__(
        getattr(w, attribute).__reduce__()[2])
    cases[f"{class_name}.__new__"] = lambda w: getattr(quendrile, class_name)()
    return cases


def items_cases(class_name, attribute, key):
    """The members documents and views share."""
    return {
        **attribute_cases(class_name, attribute, ("node",)),
        f"{class_name}.__getitem__": lambda w: getattr(w, attribute)[key],
        f"{class_name}.__setitem__": lambda w: getattr(w, attribute).__setitem__("added", 1),
        f"{class_name}.__delitem__": lambda w: (
            getattr(w, attribute).__setitem__("removed", 1), getattr(w, attribute).__delitem__("removed"))[1],
        f"{class_name}.__len__": lambda w: len(getattr(w, attribute)),
        f"{class_name}.__contains__": lambda w: key in getattr(w, attribute),
        f"{class_name}.get": lambda w: getattr(w, attribute).get(key, None),
        f"{class_name}.keys": lambda w: getattr(w, attribute).keys(),
        f"{class_name}.to_yaml": lambda w: getattr(w, attribute).to_yaml(),
        f"{class_name}.range": lambda w: getattr(w, attribute).range(),
        f"{class_name}.to_dict": lambda w: getattr(w, attribute).to_dict(),
        f"{class_name}.walk": lambda w: getattr(w, attribute).walk(),
    }


CALLS = {
    "loads": lambda w: quendrile.loads("a: 1\n"),
    "loads_all": lambda w: quendrile.loads_all("a\n---\nb\n"),
    "dumps": lambda w: quendrile.dumps({"a": 1}),
    "to_json": lambda w: quendrile.to_json({"a": 1}),
    "schema_ref": lambda w: quendrile.schema_ref("# yaml-language-server: $schema=s.json\na: 1\n"),
    "yaml_version": lambda w: quendrile.yaml_version("%YAML 1.1\n---\na: 1\n"),
    "dump_includes": lambda w: quendrile.dump_includes(w.doc),
    "dump_includes_map": lambda w: quendrile.dump_includes_map(w.doc),
    **items_cases("QuendrileDocument", "doc", "l"),
    **attribute_cases("QuendrileDocument", "doc", ("origin", "explicit_start", "anchors")),
    "QuendrileDocument.set_origin": lambda w: w.doc.set_origin(w.root / "main.yaml"),
    "QuendrileDocument.save": lambda w: w.doc.save(w.root / "copy.yaml"),
    "QuendrileDocument.to_tree": lambda w: w.doc.to_tree(),
    "QuendrileDocument.locate": lambda w: w.doc.locate(["l", 0]),
    **items_cases("QuendrileDocumentView", "view", "k"),
    "QuendrileDocumentView.unwrap": lambda w: w.view.unwrap(),
    **attribute_cases("QuendrileNode", "node", (
        "value", "line", "column", "offset", "end_offset", "file", "comment", "comment_before",
        "comment_after", "style", "anchor", "tag", "source_tag", "source_target", "is_secret",
        "is_env_var", "is_include", "is_alias", "aliases")),
    "QuendrileNode.target": lambda w: w.alias.target,
    "QuendrileNode.__getitem__": lambda w: w.node["k"],
    "QuendrileNode.__contains__": lambda w: "k" in w.node,
    "QuendrileNode.range": lambda w: w.node.range(),
    "QuendrileNode.make_alias": lambda w: quendrile.loads(
        "a: &x 1\nb: 2\n", option=quendrile.OPT_ROUND_TRIP).node["b"].make_alias("x"),
    "QuendrileNode.detach": lambda w: quendrile.loads(
        "a: &x 1\nb: *x\n", option=quendrile.OPT_ROUND_TRIP).node["b"].detach(),
    **attribute_cases("QuendrileTreeNode", "tree", (
        "kind", "value", "style", "tag", "anchor", "comment", "comment_before", "comment_after",
        "is_merge_key")),
    "QuendrileTag.__new__": lambda w: quendrile.QuendrileTag("!t", 1),
    **attribute_cases("QuendrileTag", "tag", ("tag", "value")),
    **located_collection_cases("QuendrileAnnotatedDict", "annotated_dict"),
    **located_collection_cases("QuendrileAnnotatedList", "annotated_list"),
    "QuendrileScalar.__new__": lambda w: quendrile.QuendrileScalar("v"),
    **attribute_cases("QuendrileScalar", "scalar", (
        "value", "tag", "style", "comment", "comment_before", "comment_after")),
    "QuendrileSequence.__new__": lambda w: quendrile.QuendrileSequence([1]),
    **attribute_cases("QuendrileSequence", "sequence", (
        "items", "tag", "flow", "comment", "comment_before", "comment_after")),
    "QuendrileMapping.__new__": lambda w: quendrile.QuendrileMapping([("a", 1)]),
    **attribute_cases("QuendrileMapping", "mapping", (
        "pairs", "tag", "flow", "comment", "comment_before", "comment_after")),
    **annotated_scalar_cases("QuendrileAnnotatedStr", "annotated_str"),
    **annotated_scalar_cases("QuendrileAnnotatedInt", "annotated_int"),
    **annotated_scalar_cases("QuendrileAnnotatedFloat", "annotated_float"),
    "QuendrileAnnotatedStr.__new__": lambda w: quendrile.QuendrileAnnotatedStr(
        "v", 1, 1, None, 1, 2, "plain", None, None, 0, 1),
    "QuendrileAnnotatedInt.__new__": lambda w: quendrile.QuendrileAnnotatedInt(
        "1", 1, 1, None, 1, 2, "plain", None, None, 0, 1),
    "QuendrileAnnotatedFloat.__new__": lambda w: quendrile.QuendrileAnnotatedFloat(
        1.5, 1, 1, None, 1, 4, "plain", None, None, 0, 3),
}

# Results that one call cannot show: the other branch of a union, reached
# through an empty stream, a stale handle or a missing key.
OTHER_BRANCHES = [
    ("QuendrileDocument.range", lambda w: quendrile.loads("", option=quendrile.OPT_ROUND_TRIP).range()),
    ("QuendrileDocument.to_tree", lambda w: quendrile.loads("", option=quendrile.OPT_ROUND_TRIP).to_tree()),
    ("QuendrileDocument.locate", lambda w: w.doc.locate(["missing"])),
    ("QuendrileDocument.save", lambda w: quendrile.loads("a: 1\n", option=quendrile.OPT_ROUND_TRIP).save()),
    ("QuendrileDocument.to_dict", lambda w: quendrile.loads("a\n---\nb\n", option=quendrile.OPT_ROUND_TRIP).to_dict()),
    ("QuendrileNode.target", lambda w: w.node.target),
    ("schema_ref", lambda w: quendrile.schema_ref("a: 1\n")),
    ("yaml_version", lambda w: quendrile.yaml_version("a: 1\n")),
    ("QuendrileDocumentView.range", lambda w: w.sequence_view.range()),
    ("QuendrileDocumentView.walk", lambda w: w.sequence_view.walk()),
    ("QuendrileDocument.walk", lambda w: quendrile.loads(
        "1.5: a\nnull: b\n", option=quendrile.OPT_ROUND_TRIP).walk()),
    ("loads", lambda w: quendrile.loads(
        "d: 2024-01-02\n", option=quendrile.OPT_TIMESTAMPS)["d"]),
]

RETURNS = stub_returns()


def callable_in(annotation):
    """The Callable inside an annotation (`Callable[...] | None`, or the value
    type of `dict[str, Callable[...]]`), or None."""
    if typing.get_origin(annotation) is collections.abc.Callable:
        return annotation
    return next(filter(None, map(callable_in, typing.get_args(annotation))), None)


def stub_callbacks():
    """{(function, keyword): its Callable annotation} for every keyword of the
    module functions that takes a callable."""
    tree = ast.parse((STUB_DIR / "_quendrile.pyi").read_text())
    namespace = stub_namespace(tree, _quendrile)
    callbacks = {}
    for function in (s for s in tree.body if isinstance(s, ast.FunctionDef)):
        for argument in function.args.kwonlyargs:
            annotation = callable_in(eval(ast.unparse(argument.annotation), namespace))
            if annotation is not None:
                callbacks[(function.name, argument.arg)] = annotation
    return callbacks


class Unwritable:
    pass


# A real call of each callback keyword: the load or dump that calls the
# callback given to it, and what the callback returns there.
CALLBACK_CALLS = {
    ("loads", "schema_resolver"): (None, lambda w, callback: quendrile.loads(
        "# yaml-language-server: $schema=s.json\na: 1\n", schema="auto", schema_resolver=callback)),
    ("loads", "tag_handler"): (1, lambda w, callback: quendrile.loads("a: !t x\n", tag_handler=callback)),
    ("loads", "tags"): (1, lambda w, callback: quendrile.loads("a: !t x\n", tags={"!t": callback})),
    ("loads", "on_missing_secret"): (None, lambda w, callback: quendrile.loads(
        "a: !secret missing\n", option=quendrile.OPT_SECRETS, include_dir=w.root, on_missing_secret=callback)),
    ("loads", "on_missing_env_var"): (None, lambda w, callback: quendrile.loads(
        "a: !env_var QUENDRILE_UNSET_VARIABLE\n", option=quendrile.OPT_ENV_VAR, on_missing_env_var=callback)),
    ("loads_all", "tag_handler"): (1, lambda w, callback: quendrile.loads_all("!t x\n", tag_handler=callback)),
    ("loads_all", "tags"): (1, lambda w, callback: quendrile.loads_all("!t x\n", tags={"!t": callback})),
    ("dumps", "default"): (1, lambda w, callback: quendrile.dumps(Unwritable(), default=callback)),
    ("dumps", "serializers"): (("!u", 1), lambda w, callback: quendrile.dumps(
        Unwritable(), serializers={Unwritable: callback})),
    ("dumps", "represent"): (None, lambda w, callback: quendrile.dumps(1, represent=callback)),
    ("to_json", "default"): (1, lambda w, callback: quendrile.to_json(Unwritable(), default=callback)),
}

CALLBACKS = stub_callbacks()


def test_every_stub_definition_is_called_here():
    assert sorted(set(RETURNS) - set(CALLS)) == []
    assert sorted(set(CALLS) - set(RETURNS)) == []


@pytest.mark.parametrize("name", sorted(CALLS))
def test_result_matches_the_stub(world, name):
    result = CALLS[name](world)
    assert conforms(result, RETURNS[name]), f"{name} returned {result!r}, the stub says {RETURNS[name]}"


@pytest.mark.parametrize("name, call", OTHER_BRANCHES, ids=[name for name, _ in OTHER_BRANCHES])
def test_other_branch_matches_the_stub(world, name, call):
    result = call(world)
    assert conforms(result, RETURNS[name]), f"{name} returned {result!r}, the stub says {RETURNS[name]}"


def test_checker_refuses_what_the_stub_does_not_promise():
    assert not conforms(None, list[str])
    assert not conforms(["a", 1], list[str])
    assert not conforms((1, 2, 3), tuple[int, int, int, int])
    assert not conforms("mapping", typing.Literal["scalar"])
    assert conforms(datetime.date(2024, 1, 2), typing.Any)


def test_every_callback_keyword_is_called_here():
    assert sorted(set(CALLBACKS) - set(CALLBACK_CALLS)) == []
    assert sorted(set(CALLBACK_CALLS) - set(CALLBACKS)) == []


@pytest.mark.parametrize("function, keyword", sorted(CALLBACK_CALLS), ids=lambda part: part)
def test_callback_is_called_as_the_stub_says(world, function, keyword):
    parameters, _ = typing.get_args(CALLBACKS[(function, keyword)])
    returned, call = CALLBACK_CALLS[(function, keyword)]
    calls = []
    call(world, lambda *arguments: calls.append(arguments) or returned)
    assert calls, f"{function}() did not call {keyword}"
    for arguments in calls:
        assert len(arguments) == len(parameters) and all(map(conforms, arguments, parameters)), (
            f"{function}() called {keyword} with {arguments!r}, the stub says {parameters}")


MISSING_REFERENCES_PROGRAM = r"""
import quendrile


def secret(name: str, file: str, line: int) -> None:
    print(f"secret {name} not found at {file}:{line}")


def variable(name: str, file: str, line: int) -> None:
    print(f"variable {name} not found at {file}:{line}")


options = quendrile.OPT_SECRETS | quendrile.OPT_ENV_VAR
quendrile.loads("a: !secret s\nb: !env_var V\n", option=options, on_missing_secret=secret, on_missing_env_var=variable)
"""


def test_a_program_with_both_missing_reference_callbacks_passes_mypy_strict(tmp_path, mypy_strict):
    program = tmp_path / "missing_references.py"
    program.write_text(MISSING_REFERENCES_PROGRAM)
    checked = mypy_strict([program])
    assert checked.returncode == 0, checked.stdout + checked.stderr
