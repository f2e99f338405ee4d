"""A configuration tree on disk for the directive tests."""

import os


class Tree:
    """Files under one root; paths are relative to it."""

    def __init__(self, root):
        self.root = str(root)

    def path(self, relative=""):
        return os.path.join(self.root, relative) if relative else self.root

    def file(self, relative, content):
        where = self.path(relative)
        os.makedirs(os.path.dirname(where), exist_ok=True)
        with open(where, "wb") as out:
            out.write(content.encode() if isinstance(content, str) else content)
        return where

    def link(self, relative, target):
        where = self.path(relative)
        os.makedirs(os.path.dirname(where), exist_ok=True)
        os.symlink(target, where)
        return where


def tree_bytes(root):
    """Every file below root by its relative path, links not followed."""
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    found[os.path.relpath(path, root)] = f.read()
    return found
