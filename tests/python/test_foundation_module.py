"""The module's start-up: registered names, option constants, text
signatures and the argument binding every function goes through."""

import pytest

import quendrile
from quendrile import _quendrile, exceptions

FUNCTIONS = ["loads", "loads_all", "dumps", "to_json", "schema_ref", "yaml_version", "dump_includes",
             "dump_includes_map"]
OPTION_CONSTANTS = [
    "OPT_YAML_1_1", "OPT_PYYAML_COMPAT", "OPT_UPGRADE_1_1", "OPT_YAML_1_1_WARN", "OPT_ROUND_TRIP",
    "OPT_ANNOTATED", "OPT_ANNOTATE_NUMBERS", "OPT_INCLUDES", "OPT_INCLUDE_DIR_RECURSIVE", "OPT_SECRETS",
    "OPT_ENV_VAR", "OPT_SECRET_NOT_FOUND_WARN", "OPT_ENV_VAR_NOT_FOUND_WARN", "OPT_PASSTHROUGH_TAG",
    "OPT_DUPLICATE_KEYS_ERROR", "OPT_DUPLICATE_KEYS_WARN", "OPT_REJECT_COMPLEX_KEYS", "OPT_INDENT_2",
    "OPT_INDENT_4", "OPT_INDENTLESS_SEQUENCES", "OPT_FLOW_STYLE", "OPT_SORT_KEYS", "OPT_EXPLICIT_START",
    "OPT_EXPLICIT_END", "OPT_SINGLE_QUOTES", "OPT_NULL_AS_KEYWORD", "OPT_NULL_AS_TILDE",
    "OPT_SERIALIZE_NUMPY", "OPT_PASSTHROUGH_DATETIME", "OPT_PASSTHROUGH_DATACLASS", "OPT_OMIT_MICROSECONDS",
    "OPT_NAIVE_UTC", "OPT_UTC_Z", "OPT_TIMESTAMPS",
]
CLASSES = ["QuendrileDocument", "QuendrileTreeNode", "QuendrileDocumentView", "QuendrileNode", "QuendrileTag",
           "QuendrileAnnotatedDict", "QuendrileAnnotatedList", "QuendrileScalar", "QuendrileSequence",
           "QuendrileMapping"]
REGISTRATION_ORDER = FUNCTIONS + OPTION_CONSTANTS + CLASSES


def test_all_follows_registration_order_and_names_module_attributes():
    names = _quendrile.__all__
    assert len(names) == len(set(names))
    assert [n for n in REGISTRATION_ORDER if n in names] == names
    # The constants and the pre-scan functions are registered by start-up
    # itself; the others arrive with their own subsystems.
    assert set(OPTION_CONSTANTS + ["schema_ref", "yaml_version"]) <= set(names)
    for name in names:
        assert getattr(_quendrile, name) is getattr(quendrile, name)


def test_module_adds_nothing_beyond_all():
    public = {n for n in vars(_quendrile) if not n.startswith("_")}
    assert public == set(_quendrile.__all__)


def test_package_reexports_module_exceptions_and_annotated_scalars():
    expected = set(_quendrile.__all__) | set(exceptions.__all__) | {
        "QuendrileAnnotatedStr", "QuendrileAnnotatedInt", "QuendrileAnnotatedFloat"}
    assert set(quendrile.__all__) == expected
    for name in quendrile.__all__:
        assert hasattr(quendrile, name)


def test_option_constants_are_consecutive_bits_beyond_32():
    assert [getattr(_quendrile, n) for n in OPTION_CONSTANTS] == [2**i for i in range(34)]
    assert quendrile.OPT_UTC_Z == 4294967296
    assert quendrile.OPT_TIMESTAMPS == 8589934592


SIGNATURES = {
    "loads": "(data, /, *, option=None, include_dir=None, schema=None, schema_resolver=None, tag_handler=None, "
             "tags=None, root_path=None, on_missing_secret=None, on_missing_env_var=None)",
    "loads_all": "(data, /, *, option=None, tag_handler=None, tags=None)",
    "dumps": "(obj, /, *, default=None, option=None, serializers=None, width=None, represent=None)",
    "to_json": "(obj, /, *, default=None, option=None)",
    "schema_ref": "(data, /)",
    "yaml_version": "(data, /)",
    "dump_includes": "(doc, /, *, include_dir=None)",
    "dump_includes_map": "(doc, /)",
}


@pytest.mark.parametrize("name", [n for n in FUNCTIONS if n in _quendrile.__all__])
def test_functions_show_their_signature_and_no_docstring(name):
    function = getattr(_quendrile, name)
    assert function.__name__ == name
    assert function.__text_signature__ == SIGNATURES[name]
    assert function.__doc__ is None


BINDING_ERRORS = [
    # (function name, args, kwargs, message)
    ("yaml_version", (), {}, "yaml_version() missing 1 required positional argument: 'data'"),
    ("schema_ref", (), {}, "schema_ref() missing 1 required positional argument: 'data'"),
    ("yaml_version", ("a", "b"), {}, "yaml_version() takes 1 positional arguments but 2 were given"),
    ("loads", ("a", "b", "c"), {}, "loads() takes 1 positional arguments but 3 were given"),
    ("yaml_version", (), {"data": "a"},
     "yaml_version() got some positional-only arguments passed as keyword arguments: 'data'"),
    ("loads", (), {"data": "a", "option": 0},
     "loads() got some positional-only arguments passed as keyword arguments: 'data'"),
    ("yaml_version", ("a",), {"data": "b"},
     "yaml_version() got some positional-only arguments passed as keyword arguments: 'data'"),
    ("schema_ref", ("a",), {"option": 0}, "schema_ref() got an unexpected keyword argument 'option'"),
    ("loads", ("a",), {"options": 0}, "loads() got an unexpected keyword argument 'options'"),
    ("yaml_version", ("a",), {"x\0y": 0}, "yaml_version() got an unexpected keyword argument 'x\0y'"),
    ("yaml_version", ("a",), {"x\udc80": 0}, "yaml_version() got an unexpected keyword argument 'x\udc80'"),
    ("loads", (), {"option": 0}, "loads() missing 1 required positional argument: 'data'"),
]


@pytest.mark.parametrize("name, args, kwargs, message", BINDING_ERRORS)
def test_binding_refuses_calls_that_do_not_fit_the_signature(name, args, kwargs, message):
    function = getattr(quendrile, name, None)
    if function is None:
        pytest.skip(f"{name} is not registered yet")
    with pytest.raises(TypeError) as caught:
        function(*args, **kwargs)
    assert str(caught.value) == message


def test_binding_error_comes_before_the_body_reads_data():
    # An unusable data object must not mask the binding error.
    with pytest.raises(TypeError, match="unexpected keyword argument 'bogus'"):
        quendrile.yaml_version(object(), bogus=1)
