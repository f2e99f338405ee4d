"""The annotated scalar classes the package supplies for annotated loads:
called with the value and ten fields of source data."""

import copy
import pickle

import pytest

from quendrile import QuendrileAnnotatedFloat, QuendrileAnnotatedInt, QuendrileAnnotatedStr

FIELDS = ("__line__", "__column__", "__file__", "__end_line__", "__end_column__", "__style__", "__source_tag__",
          "__source_target__", "__offset__", "__end_offset__")
SOURCE = (3, 5, "conf/a.yaml", 3, 9, "double", "!include", "b.yaml", 40, 44)

SCALARS = [
    (QuendrileAnnotatedStr, "text", str),
    (QuendrileAnnotatedStr, "", str),
    (QuendrileAnnotatedInt, 2**80, int),
    (QuendrileAnnotatedInt, -1, int),
    (QuendrileAnnotatedFloat, 1.5, float),
]


@pytest.mark.parametrize("cls, value, base", SCALARS)
def test_annotated_scalar_is_its_value_with_source_data(cls, value, base):
    scalar = cls(value, *SOURCE)
    assert isinstance(scalar, base)
    assert scalar == value and hash(scalar) == hash(value)
    assert base(scalar) == value and type(base(scalar)) is base
    assert tuple(getattr(scalar, name) for name in FIELDS) == SOURCE


@pytest.mark.parametrize("cls, value, base", SCALARS)
@pytest.mark.parametrize("clone", [copy.copy, copy.deepcopy, lambda x: pickle.loads(pickle.dumps(x))])
def test_annotated_scalar_survives_copy_and_pickle(cls, value, base, clone):
    scalar = clone(cls(value, *SOURCE))
    assert type(scalar) is cls and scalar == value
    assert tuple(getattr(scalar, name) for name in FIELDS) == SOURCE


FLAGS = [
    # (source tag, is_secret, is_env_var, is_include)
    ("!secret", True, False, False),
    ("!env_var", False, True, False),
    ("!include", False, False, True),
    ("!include_dir_merge_named", False, False, True),
    ("!custom", False, False, False),
    (None, False, False, False),
]


@pytest.mark.parametrize("tag, secret, env_var, include", FLAGS)
def test_directive_flags_look_at_the_source_tag(tag, secret, env_var, include):
    scalar = QuendrileAnnotatedStr("v", 1, 1, None, 1, 2, "plain", tag, None, 0, 1)
    assert (scalar.is_secret, scalar.is_env_var, scalar.is_include) == (secret, env_var, include)


def test_annotated_scalars_require_all_eleven_arguments():
    with pytest.raises(TypeError):
        QuendrileAnnotatedStr("v", 1, 1)
