"""Texts shaped like real configuration files, for random edit tests.

A text is a stream of one or more documents, each a block mapping of
top-level entries, each of which may hold
nested mappings, block sequences (indented under their key or not), flow
collections, quoted and empty values, and block scalars of every chomping
indicator, often as the last value of a collection. Comment lines and blank
lines stand between entries, at and below the entries' column; the
indentation step is 2 or 4 spaces; line breaks are LF or CR LF; the final
line break may be missing. Documents after the first begin with "---", after
"...", or after "..." and a %YAML directive; comment lines may stand above a
document's "---" and between "..." and its first entry (the composer makes
them its head). Where the shapes allow: a document without a marker after
"..." may be indented as a whole or have a first key that carries an anchor
or a tag or is quoted or a flow sequence; a byte order mark may begin the
line after "..."; the last value of a document before another may be a
block scalar with an empty body or with comment lines below it less
indented than its body; a nested mapping may repeat its first key, whose
first value an alias after them names.

Every key, scalar and comment text carries a serial number, so that no two
content lines are alike and a line-by-line diff tells which entry a line
belongs to. `ConfigText.ends` gives, for each top-level key, the line
after its text (lines counted between "\n" over the whole stream).
"""

from dataclasses import dataclass, field

import hypothesis.strategies as st

CHOMPINGS = ["|", "|-", "|+", ">", ">-", ">+"]


@dataclass
class ConfigText:
    text: bytes
    keys: list  # top-level key texts of every document, in order
    ends: dict = field(default_factory=dict)  # key -> the line after its text
    documents: list = field(default_factory=list)  # each document's top-level keys


class _Writer:
    def __init__(self, draw, step, shapes):
        self.draw = draw
        self.step = step
        self.shapes = shapes
        self.lines = []
        self.serial = 0
        self.after_block = False  # the last line written ends a block scalar

    def name(self, prefix):
        self.serial += 1
        return f"{prefix}{self.serial}"

    def gap(self, column):
        """Blank and comment lines between entries: at the entries' column or
        deeper, as people leave them."""
        kinds = ["comment", "comment", "double hash"]
        if self.shapes.deeper_comments:
            kinds.append("deeper comment")
        if self.shapes.blank_lines_after_blocks or not self.after_block:
            kinds.append("blank")
        for _ in range(self.draw(st.integers(0, 2))):
            kind = self.draw(st.sampled_from(kinds))
            if kind == "blank":
                self.lines.append("")
            elif kind == "comment":
                self.lines.append(" " * column + "# " + self.name("note "))
            elif kind == "deeper comment":
                self.lines.append(" " * (column + self.step) + "# " + self.name("deep "))
            else:
                self.lines.append(" " * column + "## " + self.name("param "))

    def key(self, column):
        """A key's text; below the top level it may begin with U+FEFF, which
        after indentation is content (a top-level key there would stand at
        the start of a document, where it reads as a byte order mark)."""
        if column and self.shapes.feff_keys and self.draw(st.integers(0, 5)) == 0:
            return "\ufeff" + self.name("k")
        return self.name("k")

    def inline(self):
        return self.draw(st.sampled_from(["", "", "  # " + self.name("c"), " # " + self.name("c")]))

    def commented(self, scalar):
        """A scalar's text and, maybe, a comment after it."""
        if not scalar and not self.shapes.commented_empty_values:
            return scalar
        return scalar + self.inline()

    def block_scalar(self, column):
        """A header ending the current line and the body below it, with blank
        lines after a keep block."""
        chompings = CHOMPINGS if self.shapes.keep_blocks else [c for c in CHOMPINGS if not c.endswith("+")]
        chomping = self.draw(st.sampled_from(chompings))
        body = [" " * column + self.name("text ") for _ in range(self.draw(st.integers(1, 3)))]
        trailing = [""] * self.draw(st.integers(0, 2)) if chomping.endswith("+") else []
        return " " + chomping + self.inline(), body + trailing

    def scalar(self, may_be_empty=True):
        kinds = ["plain", "plain", "single", "double", "number", "flow seq", "flow map"]
        kind = self.draw(st.sampled_from(kinds + ["empty"] if may_be_empty else kinds))
        if kind == "plain":
            return " " + self.name("v")
        if kind == "single":
            return " '" + self.name("s") + "'"
        if kind == "double":
            return ' "' + self.name("d") + '"'
        if kind == "number":
            self.serial += 1
            return f" {self.serial}"
        if kind == "empty":
            return ""
        if kind == "flow seq":
            return " [ " + self.name("i") + ", " + self.name("i") + " ]"
        return " {" + self.name("f") + ": 1}"

    def value(self, column, depth):
        """The rest of a key's line and the lines below it."""
        kinds = ["scalar", "scalar", "block"]
        if depth < 2:
            kinds += ["mapping", "sequence"]
        kind = self.draw(st.sampled_from(kinds))
        if kind == "scalar":
            return self.commented(self.scalar()), []
        if kind == "block":
            return self.block_scalar(column + self.step)
        head = self.inline()
        saved, self.lines = self.lines, []
        if kind == "mapping":
            self.mapping(column + self.step, depth + 1)
        else:
            indent = self.draw(st.sampled_from([column, column + self.step]))
            self.sequence(indent, depth + 1)
        below, self.lines = self.lines, saved
        return head, below

    def entry(self, column, depth, key, anchor=None):
        rest, below = self.value(column, depth)
        block = rest.lstrip()[:1] in ("|", ">")
        if anchor:
            empty = not below and not rest.split("#")[0].strip()
            if empty and not self.shapes.anchored_empty_values:
                rest = " " + self.name("v") + rest
            if not self.shapes.anchored_commented_values:
                rest = rest.split(" #")[0].rstrip()
            rest = " &" + anchor + rest
        self.lines.append(" " * column + key + ":" + rest)
        self.lines.extend(below)
        self.after_block = block or (bool(below) and self.after_block)

    def mapping(self, column, depth):
        count = self.draw(st.integers(1, 3))
        repeated = self.shapes.repeated_keys and self.draw(st.integers(0, 3)) == 0
        anchor = self.name("a") if repeated else None
        first = None
        for i in range(count):
            if i:
                self.gap(column)
            key = self.key(column)
            first = first or key
            self.entry(column, depth, key, anchor if i == 0 else None)
        if repeated:
            # The first key again, then an alias of the value it shadows.
            self.gap(column)
            self.entry(column, depth, first)
            self.lines.append(" " * column + self.name("k") + ": *" + anchor)
            self.after_block = False

    def sequence(self, column, depth):
        count = self.draw(st.integers(1, 3))
        for i in range(count):
            if i:
                self.gap(column)
            kind = self.draw(st.sampled_from(["scalar", "scalar", "block", "mapping"]))
            if kind == "scalar":
                may_be_empty = self.shapes.empty_last_items or i < count - 1
                self.lines.append(" " * column + "-" + self.commented(self.scalar(may_be_empty)))
                self.after_block = False
            elif kind == "block":
                header, body = self.block_scalar(column + self.step)
                self.lines.append(" " * column + "-" + header)
                self.lines.extend(body)
                self.after_block = True
            else:
                # The item's entries stand after "- ", at the dash's column plus two.
                saved, self.lines = self.lines, []
                self.mapping(column + 2, depth + 1)
                entries, self.lines = self.lines, saved
                first = entries[0][column + 2:]
                self.lines.append(" " * column + "- " + first)
                self.lines.extend(entries[1:])


@dataclass
class Shapes:
    """Which shapes the texts may take: each can be left out while the
    writer still mishandles it."""

    deeper_comments: bool = True  # comment lines deeper than the entries below them
    blank_lines_after_blocks: bool = True  # blank lines between a block scalar and the next entry
    empty_last_items: bool = True  # a block sequence ending in an item that is only "-"
    keep_blocks: bool = True  # block scalars of keep chomping ("|+", ">+")
    commented_empty_values: bool = True  # a comment after an empty value ("k: # c")
    file_foot: bool = True  # a comment line after a document's last entry
    feff_keys: bool = True  # nested keys that begin with U+FEFF
    indented_after_dots: bool = True  # a document without a marker after "..." indented as a whole
    first_key_properties: bool = True  # its first key anchored, tagged, quoted or a flow sequence
    byte_order_mark_after_dots: bool = True  # U+FEFF at the start of the line after "..."
    empty_last_blocks: bool = True  # a block scalar with an empty body ending a document before another
    shallow_block_comments: bool = True  # comment lines below such a block, less indented than its body
    repeated_keys: bool = True  # a nested mapping repeating its anchored first key, an alias after
    anchored_empty_values: bool = True  # that first key's value may be empty ("k: &a")
    anchored_commented_values: bool = True  # or have a comment after its anchor ("k: &a  # c")


# What stands between two documents; each ends with the next one's first
# line ("---" or its first entry). Empty explicit documents are not made.
SEPARATORS = [["---"], ["...", "---"], ["..."], ["...", "%YAML 1.2", "---"]]


def _first_key(draw, writer, key):
    """The first key of a document without a marker after "...", maybe
    with a property, quoted or as a flow sequence (its key reads as a tuple)."""
    how = draw(st.sampled_from(["plain", "anchor", "tag", "single", "double", "flow"]))
    if how == "anchor":
        return "&" + writer.name("a") + " " + key
    if how == "tag":
        return "!!str " + key
    if how == "single":
        return "'" + key + "'"
    if how == "double":
        return '"' + key + '"'
    if how == "flow":
        return "[" + key + "]"
    return key


def _last_block(draw, writer, key):
    """The last entry of a document before another: a block scalar whose
    body may be empty, or followed by comment lines less indented than it."""
    chompings = CHOMPINGS if writer.shapes.keep_blocks else [c for c in CHOMPINGS if not c.endswith("+")]
    chomping = draw(st.sampled_from(chompings))
    writer.lines.append(key + ": " + chomping)
    writer.after_block = True
    empty = writer.shapes.empty_last_blocks and (
        not writer.shapes.shallow_block_comments or draw(st.booleans()))
    if empty:
        # Below an empty body any deeper line would be its content.
        writer.lines.extend([""] * draw(st.integers(0, 1)))
        return []
    writer.lines.extend(" " * writer.step + writer.name("text ") for _ in range(draw(st.integers(1, 2))))
    return [" " * draw(st.integers(1, writer.step - 1)) + "# " + writer.name("shallow ")
            for _ in range(draw(st.integers(1, 2)))]


@st.composite
def config_texts(draw, shapes=Shapes(), documents=st.just(1)):
    writer = _Writer(draw, draw(st.sampled_from([2, 4])), shapes)
    keys, ends, per_document = [], {}, []
    count = draw(documents)
    for d in range(count):
        separator = draw(st.sampled_from(SEPARATORS)) if d else draw(st.sampled_from([[], ["---"]]))
        after_dots = None  # the line after "...", where a byte order mark may stand
        for line in separator:
            if line == "---" and draw(st.integers(0, 2)) == 0:
                writer.lines.append("# " + writer.name("document head "))
            writer.lines.append(line)
            if line == "...":
                after_dots = len(writer.lines)
        markerless = separator == ["..."]
        if draw(st.booleans()):
            writer.lines.append("# " + writer.name("file head "))
            if draw(st.booleans()):
                writer.lines.append("")
        own = []
        last_blocks = d < count - 1 and (shapes.empty_last_blocks or shapes.shallow_block_comments)
        entries = draw(st.integers(2, 5))
        below_last = []
        for i in range(entries):
            if i:
                writer.gap(0)
            key = writer.name("top")
            written_key = key
            if i == 0 and markerless and shapes.first_key_properties:
                written_key = _first_key(draw, writer, key)
            if i == entries - 1 and last_blocks and draw(st.booleans()):
                below_last = _last_block(draw, writer, written_key)
            else:
                writer.entry(0, 0, written_key)
            own.append(key)
            ends[key] = len(writer.lines)
        writer.lines.extend(below_last)
        keys += own
        per_document.append(own)
        if shapes.file_foot and draw(st.booleans()):
            writer.lines.append("# " + writer.name("file foot "))
        if markerless and shapes.indented_after_dots and draw(st.booleans()):
            indent = " " * draw(st.integers(1, 2))
            writer.lines[after_dots:] = [indent + line if line else line for line in writer.lines[after_dots:]]
        if after_dots is not None and shapes.byte_order_mark_after_dots and draw(st.integers(0, 2)) == 0:
            writer.lines[after_dots] = "\ufeff" + writer.lines[after_dots]
    text = "\n".join(writer.lines) + "\n"
    if draw(st.booleans()):
        text = text.replace("\n", "\r\n")
    if draw(st.integers(0, 3)) == 0:
        text = text.rstrip("\r\n")
    return ConfigText(text.encode(), keys, ends, per_document)
