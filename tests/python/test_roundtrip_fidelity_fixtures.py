"""Edits of configuration files in the styles people write them: each edit
changes exactly its own lines; every other byte, comment lines included,
stays as loaded."""

import difflib

import pytest

import quendrile

RT = quendrile.OPT_ROUND_TRIP

HELM = (
    "## @section Global parameters\n"
    "## @param global.imageRegistry Global Docker image registry\n"
    "##\n"
    "global:\n"
    '  imageRegistry: ""\n'
    "  ## @param global.imagePullSecrets Global Docker registry secret names\n"
    "  ##\n"
    "  imagePullSecrets: []\n"
    "\n"
    "## @param image.tag Image tag\n"
    "image:\n"
    "  registry: docker.io\n"
    "  tag: 1.25.3-debian-11-r1   #x\n"
    "  pullPolicy: IfNotPresent\n"
    "\n"
    "replicaCount: 1\n"
)
MANIFEST = (
    "# Copyright 2024 The Authors.\n"
    "#\n"
    "# Licensed under the Apache License, Version 2.0\n"
    "\n"
    "apiVersion: apps/v1\n"
    "kind: Deployment\n"
    "metadata:\n"
    "    name: web\n"
    "    labels:\n"
    "        app: web\n"
    "spec:\n"
    "    replicas: 3\n"
    "    template:\n"
    "        spec:\n"
    "            containers:\n"
    "                -   name: web\n"
    '                    image: "nginx:1.25"   # pinned\n'
    "                    ports:\n"
    "                        -   containerPort: 80\n"
    "                        -   containerPort: 443\n"
)
WORKFLOW = (
    "name: CI\n"
    "on:\n"
    "  push:\n"
    "    branches: [ main ]   # only main\n"
    "jobs:\n"
    "  build:\n"
    "    runs-on: ubuntu-latest\n"
    "    steps:\n"
    "      - uses: actions/checkout@v4\n"
    "      - name: Test\n"
    "        run: |\n"
    "          make deps\n"
    "          make test\n"
)
ANSIBLE = (
    "---\n"
    "# Database credentials\n"
    "db_user: app\n"
    "db_password: !vault |\n"
    "          $ANSIBLE_VAULT;1.1;AES256\n"
    "          62313365396662343061393464336163383764373764613633653634306231386433626436623361\n"
    "\n"
    "api_token: !vault |\n"
    "          $ANSIBLE_VAULT;1.1;AES256\n"
    "          3834336263653135336466653338636261353139366661303766623566626630\n"
    "\n"
    "EXAMPLES: |\n"
    "  - name: Install nginx\n"
    "    apt:\n"
    "      name: nginx\n"
    "\n"
    "  # comment-like line in the block\n"
    "RETURN: |\n"
    "    changed: true\n"
    "tasks:\n"
    "    - name: copy\n"
    "      copy:\n"
    "          src: a\n"
    "    - name: restart\n"
    "      service: name=nginx state=restarted\n"
)
CRLF = "# settings\r\nname: 'svc'   # quoted\r\nport: 80\r\nlist:\r\n  - a\r\n  - b\r\n"
NO_FINAL_BREAK = "a: 1\nflow: [1, 2]   # two\nb: text"
FLOW = "flow: {k: v, j: w}   # d\nlist: [1, 2]  #e\nafter: 1\n"
STREAM = "# first\na: 1\n\n---\n\n# second\nb: 2\n\n...\n---\nc: 3\n"
EMPTY_DOCUMENTS = "---\n---\na: 1\n---\n"


def set_item(*path_and_value):
    *path, key, value = path_and_value

    def edit(document):
        target = document
        for step in path:
            target = target[step]
        target[key] = value

    return edit


def delete_item(*path):
    *path, key = path

    def edit(document):
        target = document
        for step in path:
            target = target[step]
        del target[key]

    return edit


def set_anchor(path, name):
    def edit(document):
        document.locate(path).anchor = name

    return edit


def set_comment_lines(attribute, path, text):
    def edit(document):
        setattr(document.locate(path), attribute, text)

    return edit


# (name, text, edit, the lines removed, the lines added)
EDITS = [
    ("helm value", HELM, set_item("image", "tag", "1.26.0"),
     ["  tag: 1.25.3-debian-11-r1   #x"], ["  tag: 1.26.0   #x"]),
    ("helm top-level value", HELM, set_item("replicaCount", 3), ["replicaCount: 1"], ["replicaCount: 3"]),
    ("helm new entry", HELM, set_item("global", "storageClass", "fast"), [], ["  storageClass: fast"]),
    ("helm removed entry with its comments", HELM, delete_item("global", "imagePullSecrets"),
     ["  ## @param global.imagePullSecrets Global Docker registry secret names", "  ##", "  imagePullSecrets: []"],
     []),
    ("helm anchor", HELM, set_anchor(("image",), "img"), ["image:"], ["image: &img"]),
    ("manifest value", MANIFEST, set_item("spec", "template", "spec", "containers", 0, "name", "api"),
     ["                -   name: web"], ["                -   name: api"]),
    ("manifest new entry", MANIFEST, set_item("metadata", "labels", "tier", "frontend"),
     [], ["        tier: frontend"]),
    ("manifest removed item", MANIFEST, delete_item("spec", "template", "spec", "containers", 0, "ports", 0),
     ["                        -   containerPort: 80"], []),
    ("manifest replicas", MANIFEST, set_item("spec", "replicas", 5), ["    replicas: 3"], ["    replicas: 5"]),
    ("workflow flow item", WORKFLOW, set_item("on", "push", "branches", 0, "master"),
     ["    branches: [ main ]   # only main"], ["    branches: [ master ]   # only main"]),
    ("workflow new step key", WORKFLOW, set_item("jobs", "build", "steps", 0, "with", {"fetch-depth": 0}),
     [], ["        with:", "          fetch-depth: 0"]),
    ("workflow runner", WORKFLOW, set_item("jobs", "build", "runs-on", "macos-latest"),
     ["    runs-on: ubuntu-latest"], ["    runs-on: macos-latest"]),
    ("ansible removed vault value", ANSIBLE, delete_item("api_token"),
     ["api_token: !vault |", "          $ANSIBLE_VAULT;1.1;AES256",
      "          3834336263653135336466653338636261353139366661303766623566626630"], []),
    ("ansible rewritten vault value", ANSIBLE, set_item("api_token", "$ANSIBLE_VAULT;1.1;AES256\n1234\n"),
     ["          3834336263653135336466653338636261353139366661303766623566626630"], ["          1234"]),
    ("ansible removed block with a comment-like line", ANSIBLE, delete_item("EXAMPLES"),
     ["EXAMPLES: |", "  - name: Install nginx", "    apt:", "      name: nginx", "",
      "  # comment-like line in the block"], []),
    ("ansible removed task", ANSIBLE, delete_item("tasks", 0),
     ["    - name: copy", "      copy:", "          src: a"], []),
    ("helm removed section", HELM, delete_item("image"),
     ["## @param image.tag Image tag", "image:", "  registry: docker.io", "  tag: 1.25.3-debian-11-r1   #x",
      "  pullPolicy: IfNotPresent", ""], []),
    ("manifest removed mapping", MANIFEST, delete_item("metadata", "labels"), ["    labels:", "        app: web"], []),
    ("crlf value", CRLF, set_item("port", 8080), ["port: 80\r"], ["port: 8080\r"]),
    ("crlf new item", CRLF, set_item("extra", True), [], ["extra: true\r"]),
    ("crlf removed item", CRLF, delete_item("list", 0), ["  - a\r"], []),
    ("removed entry before an empty key", "a: 1\n: # both empty\nq: 2\n", delete_item("a"), ["a: 1"], []),
    ("removed entry before an explicit key's empty value", "a: 1\nb:\n  ? >\n    k\n  :\nc: 2\n",
     delete_item("a"), ["a: 1"], []),
    # The lines of a removed block scalar that look like blank or comment
    # lines go with it: kept, they would join the block scalar before them.
    ("removed block scalar of comment-like lines", "- |\n detected\n- >\n \n  \n  # detected\n- |1\n  x\n",
     delete_item(1), ["- >", " ", "  ", "  # detected"], []),
    ("removed item after a block of keep chomping", "- |+\n  a\n\n- |\n  x\n\n\n- c\n", delete_item(1),
     ["- |", "  x", "", ""], []),
    ("new entry after an explicit key's empty value", "a:\n  ? x\n  :\nb: 1\n", set_item("a", "n", 1),
     [], ["  n: 1"]),
    ("empty key after an explicit key's value", "? a\n: b\n:\nz: 1\n", set_item("a", [1, 2]),
     [": b"], [":", "- 1", "- 2"]),
    ("new kept block before blank lines", "a: 1\n\n\n", set_item("n", "x\n\n"), [""], ["n: |+", "  x"]),
    ("no final line break", NO_FINAL_BREAK, set_item("b", "other"), ["b: text"], ["b: other"]),
    ("no final line break, flow", NO_FINAL_BREAK, set_item("flow", 1, 3),
     ["flow: [1, 2]   # two"], ["flow: [1, 3]   # two"]),
    ("flow mapping entry added", FLOW, set_item("flow", "n", 1),
     ["flow: {k: v, j: w}   # d"], ["flow: {k: v, j: w, n: 1}   # d"]),
    ("flow item removed", FLOW, delete_item("list", 0), ["list: [1, 2]  #e"], ["list: [2]  #e"]),
    # Comment edits change comment lines only.
    ("helm @param line", HELM,
     set_comment_lines("comment_before", ("global", "imagePullSecrets"),
                       "# @param global.imagePullSecrets Registry secret names\n#"),
     ["  ## @param global.imagePullSecrets Global Docker registry secret names"],
     ["  ## @param global.imagePullSecrets Registry secret names"]),
    ("helm @param block added", HELM,
     set_comment_lines("comment_before", ("replicaCount",), "# @param replicaCount Number of replicas"),
     [], ["## @param replicaCount Number of replicas"]),
    ("helm section removed", HELM, set_comment_lines("comment_before", ("image",), None),
     ["## @param image.tag Image tag"], []),
    ("helm inline comment", HELM, set_comment_lines("comment", ("image", "tag"), "pinned"),
     ["  tag: 1.25.3-debian-11-r1   #x"], ["  tag: 1.25.3-debian-11-r1 # pinned"]),
    ("helm comment after a section", HELM, set_comment_lines("comment_after", ("image",), "end of image"),
     [], ["  # end of image"]),
    ("helm file head", HELM, set_comment_lines("comment_before", (), "# @section Global parameters\n# @param x"),
     ["## @param global.imageRegistry Global Docker image registry", "##"], ["## @param x"]),
    ("manifest comment before", MANIFEST, set_comment_lines("comment_before", ("spec", "replicas"), "scaled"),
     [], ["    # scaled"]),
    ("manifest comment on an item key", MANIFEST,
     set_comment_lines("comment", ("spec", "template", "spec", "containers", 0, "image"), "latest"),
     ['                    image: "nginx:1.25"   # pinned'], ['                    image: "nginx:1.25" # latest']),
    ("manifest comment after a sequence", MANIFEST,
     set_comment_lines("comment_after", ("spec", "template", "spec", "containers", 0, "ports"), "more later"),
     [], ["                        # more later"]),
    ("manifest licence head", MANIFEST, set_comment_lines("comment_before", (), "Copyright 2025 The Authors."),
     ["# Copyright 2024 The Authors.", "#", "# Licensed under the Apache License, Version 2.0"],
     ["# Copyright 2025 The Authors."]),
    ("stream middle document", STREAM, set_item(1, "b", 3), ["b: 2"], ["b: 3"]),
    ("stream last document", STREAM, set_item(2, "c", 4), ["c: 3"], ["c: 4"]),
    ("empty documents kept", EMPTY_DOCUMENTS, set_item("a", 2), ["a: 1"], ["a: 2"]),
]


def changed_lines(before, after):
    removed, added = [], []
    for line in difflib.ndiff(before.split("\n"), after.split("\n")):
        if line.startswith("- "):
            removed.append(line[2:])
        elif line.startswith("+ "):
            added.append(line[2:])
    return removed, added


@pytest.mark.parametrize("name, text, edit, removed, added", EDITS, ids=[row[0] for row in EDITS])
def test_an_edit_changes_only_its_lines(name, text, edit, removed, added):
    document = quendrile.loads(text, option=RT)
    edit(document)
    written = document.to_yaml().decode()
    assert changed_lines(text, written) == (removed, added)
    assert quendrile.loads(written, option=RT).to_dict() == document.to_dict()
    kept_comments = [line for line in text.splitlines() if line.lstrip().startswith("#") and line not in removed]
    assert all(line in written.splitlines() for line in kept_comments)
    assert quendrile.dumps(document) == written.encode()


@pytest.mark.parametrize(
    "text",
    [EMPTY_DOCUMENTS, "# only\n\n# comments\n", "a: 1\n---\n", "---\n# nothing here\n"],
    ids=["empty documents", "comments only", "trailing marker", "commented empty document"],
)
def test_streams_without_content_are_kept(text):
    assert b"".join(d.to_yaml() for d in quendrile.loads_all(text, option=RT)) == text.encode()
    document = quendrile.loads(text, option=RT)
    assert document.to_yaml() == text.encode()


# Empty explicit documents are dropped by loads but their text stays, around
# value and comment edits alike; loads_all keeps them as null documents.
DROPPED_DOCUMENTS = [
    ("a: 1\n---\n", set_item("a", 2), "a: 2\n---\n"),
    ("---\n---\na: 1\n---\n", set_item("a", 5), "---\n---\na: 5\n---\n"),
    ("a: 1\n---\n---\nb: 2\n---\n", set_item(1, "b", 3), "a: 1\n---\n---\nb: 3\n---\n"),
    ("a: 1\n---\n---\nb: 2\n---\n", set_item(0, "c", 3), "a: 1\nc: 3\n---\n---\nb: 2\n---\n"),
    ("a: 1\n---\n", lambda document: setattr(document.node["a"], "comment", "c"), "a: 1 # c\n---\n"),
    ("a: 1\n---\n# c\n", lambda document: setattr(document.node, "comment_after", "f"), "a: 1\n---\n# f\n"),
    ("a: 1\n---\n", lambda document: setattr(document.node, "comment_after", "f"), "a: 1\n# f\n---\n"),
    # A root written whole keeps them, and a marker's comment is a foot that
    # stays on its line.
    ("a: 1\n---\n# c\n", set_anchor((), "r"), "&r\na: 1\n---\n# c\n"),
    ("a: 1\n--- # m\n", set_comment_lines("comment_before", (), "h"), "# h\na: 1\n--- # m\n"),
    ("a: 1\n--- # m\n", set_comment_lines("comment_after", (), "m\nf"), "a: 1\n--- # m\n# f\n"),
    ("a:\n- 1\n--- # m\n--- # n\n", set_comment_lines("comment_after", ("a",), "m\nn\nf"),
     "a:\n- 1\n--- # m\n--- # n\n# f\n"),
]


@pytest.mark.parametrize("text, edit, written", DROPPED_DOCUMENTS)
def test_dropped_empty_documents_keep_their_text(text, edit, written):
    document = quendrile.loads(text, option=RT)
    edit(document)
    assert document.to_yaml() == written.encode()


def test_save_writes_only_the_edited_lines(tmp_path):
    target = tmp_path / "values.yaml"
    target.write_text(HELM)
    document = quendrile.loads(HELM, option=RT)
    document.set_origin(str(target))
    document["image"]["pullPolicy"] = "Always"
    document.save()
    assert changed_lines(HELM, target.read_text()) == (["  pullPolicy: IfNotPresent"], ["  pullPolicy: Always"])


def test_a_hundred_load_edit_save_cycles_leave_untouched_text(tmp_path):
    target = tmp_path / "deployment.yaml"
    target.write_bytes(MANIFEST.encode())
    for cycle in range(100):
        document = quendrile.loads(target.read_bytes(), option=RT)
        document.set_origin(str(target))
        document["spec"]["replicas"] = cycle
        document["metadata"]["labels"]["cycle"] = f"c{cycle}"
        document.save()
    expected = MANIFEST.replace("    replicas: 3\n", "    replicas: 99\n").replace(
        "        app: web\n", "        app: web\n        cycle: c99\n"
    )
    assert target.read_text() == expected


def test_include_write_back_changes_only_the_edited_line(tmp_path):
    included = "## @param host Database host\nhost: localhost   #  primary\n\nport: 5432\n"
    root = "# service\ndb: !include db.yaml   # the database\nname: api\n"
    (tmp_path / "db.yaml").write_text(included)
    (tmp_path / "root.yaml").write_text(root)
    document = quendrile.loads(root, option=RT | quendrile.OPT_INCLUDES, include_dir=str(tmp_path),
                               root_path=str(tmp_path / "root.yaml"))
    document["db"]["port"] = 6432
    assert document.save() == [str(tmp_path / "db.yaml")]
    assert (tmp_path / "db.yaml").read_text() == included.replace("port: 5432", "port: 6432")
    assert document.to_yaml() == root.encode()
    assert quendrile.dump_includes_map(document) == {
        str(tmp_path / "db.yaml"): included.replace("port: 5432", "port: 6432").encode()}


def set_comment(path, text):
    def edit(document):
        document.locate(path).comment = text

    return edit


@pytest.mark.parametrize(
    "path, text, removed, added",
    [
        (("db_password",), "vault", ["db_password: !vault |"], ["db_password: !vault | # vault"]),
        (("RETURN",), "what changed", ["RETURN: |"], ["RETURN: | # what changed"]),
    ],
)
def test_a_comment_on_a_block_scalar_changes_only_its_header(path, text, removed, added):
    document = quendrile.loads(ANSIBLE, option=RT)
    set_comment(path, text)(document)
    written = document.to_yaml().decode()
    assert changed_lines(ANSIBLE, written) == (removed, added)
    assert quendrile.loads(written, option=RT).to_dict() == document.to_dict()


@pytest.mark.parametrize(
    "text, edit",
    [
        # properties of a block collection on the line below its key
        ("seq:\n &anchor\n- a\n- b\n", set_anchor(("seq",), "other")),
        # a one-pair flow mapping whose key carries an anchor
        ("[\n a: b,\n &c c: d\n]\n", set_anchor((1,), "pair")),
        # an entry written anew above the lone ":" of an explicit key's empty value
        ("outer:\n  ? >\n    a\n  :\nnext: 1\n", set_comment(("outer",), "note")),
        ("? a\n:\nb: 1\n", set_comment(("a",), "note")),
    ],
)
def test_rewritten_parts_read_back(text, edit):
    document = quendrile.loads(text, option=RT)
    edit(document)
    assert quendrile.loads(document.to_yaml(), option=RT).to_dict() == document.to_dict()


@pytest.mark.parametrize(
    "text, path, value",
    [
        ("outer:\n  ? >\n    a\n  :\nnext: 1\n", ("outer",), "text"),
        ("key:\n- a\n- b\nnext: 1\n", ("key",), 5),
        ("plain key: in-line value\n: # Both empty\nq: 1\n", ("plain key",), {"k": [1, 2]}),
        ("---\n---\n", (), {"k": [1, 2]}),
        ("Document\n---\n# Empty\n...\n", (), [1, 2]),
    ],
)
def test_replaced_values_read_back(text, path, value):
    documents = quendrile.loads_all(text, option=RT)
    documents[-1].locate(path).value = value
    written = b"".join(d.to_yaml() for d in documents)
    assert quendrile.loads_all(written) == [d.to_dict() for d in documents]
