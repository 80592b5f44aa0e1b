"""The one class list (src/pd/classes.h), as the built library registers it:
the suites that must cover every class (the churn, the help patches, their
layout) read it here, from tests/classes/classes.cpp's program in the build
folder, and keep no list of their own. A missing program is an error, not a
reason to test fewer classes."""

import functools
import json
import os
import shlex
import subprocess

from pdharness import BUILD

PROGRAM = os.path.join(BUILD, "tests", "orbalib_classes")
# How to run it when it is built for another processor (qemu-user, say).
RUNNER = shlex.split(os.environ.get("ORBALIB_RUN", ""))


@functools.lru_cache(maxsize=None)
def registered():
    """Every registered class, in registration order: a dict with "name",
    "signal" and, for a signal class, "creations" (each {"text", "inlets",
    "outlets"}: the creation texts that make different objects), "messages"
    (its float messages but verbose), "lists" (its list messages) and
    "posts" (the start of a line one of them posts while verbose is 1, or
    None)."""
    if not os.path.exists(PROGRAM):
        raise AssertionError("%s is not built: the class list comes from it" % PROGRAM)
    out = subprocess.run(RUNNER + [PROGRAM], capture_output=True, text=True, check=True).stdout
    return tuple(json.loads(out)["classes"])


def names():
    return [c["name"] for c in registered()]


def signal_classes():
    return [c for c in registered() if c["signal"]]
