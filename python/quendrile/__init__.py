"""quendrile: a fast, safe YAML library.

Reads YAML 1.2 and 1.1 into Python objects (plain, annotated with source
positions, or as comment-preserving round-trip documents), writes Python
objects as YAML or JSON, and serves configuration files with includes,
secrets, environment variables and JSON-schema validation.
"""

from . import _quendrile, exceptions
from ._annotated import QuendrileAnnotatedFloat, QuendrileAnnotatedInt, QuendrileAnnotatedStr
from ._quendrile import *  # noqa: F403  (the names of _quendrile.__all__)
from .exceptions import *  # noqa: F403

__all__ = [
    *_quendrile.__all__,
    *exceptions.__all__,
    "QuendrileAnnotatedStr",
    "QuendrileAnnotatedInt",
    "QuendrileAnnotatedFloat",
]
