#pragma once

#include <optional>
#include <string>
#include <vector>

#include "encode/dump_settings.hpp"
#include "files/confined_walk.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/splice/splice_writer.hpp"
#include "roundtrip/tree/ast.hpp"

// The record behind a round-trip document: the trees of a loaded stream and
// what writing them back needs. Plain data only; the Python class around it
// lives in src/ffi/document/. The text model (verbatim while unmodified,
// re-emitted once edited, the 1.2 stamp) is described in docs/roundtrip.md.
namespace quendrile {

struct DocumentRecord {
  std::vector<YamlNode> documents;  // one root per document, stream order
  // File id to path and to the text read from it; empty unless includes
  // were expanded. File 0 is the loaded text itself.
  std::vector<std::string> file_paths;
  std::vector<std::optional<std::string>> file_texts;
  // The include directory of a load with includes, its canonical path and,
  // when the load read files besides the root text, the directory the load
  // read, held open until the record goes: write-back walks every file the
  // load read from that descriptor.
  IncludeRoot include_root;
  std::optional<std::string> source_text;  // the loaded text, returned while nothing is modified
  std::uint32_t source_offset = 0;  // where source_text began in the text the trees were composed from
  // Where a document of loads_all stands in its stream: whether later
  // documents follow (the comment lines after its content are their heads,
  // not its feet), and its head lines that stand in the text before it.
  StreamPlace stream_place;
  // Where each document's part of source_text begins, as loads_all cuts
  // them; empty where the parts are not known (includes, loads_all).
  std::vector<std::uint32_t> document_starts;
  // The documents of such parts whose head begins on the last line of the
  // one before (head_begins_on_line_before), read before any edit.
  std::vector<std::uint32_t> heads_on_line_before;
  std::optional<std::string> origin;       // default target of save; set only by set_origin
  bool prefer_double_quotes = true;
  bool upgrade_1_1 = false;  // the text carries a "%YAML 1.2" line
  bool timestamps = false;
  encode::NullStyle null_style = encode::NullStyle::Default;
  ResolverMode mode = ResolverMode::Yaml12;
};

// Whether the node or anything below it (include boundaries too) is marked
// modified. Iterative.
bool any_modified(const YamlNode& node);

// The stream's text: the loaded text while no node is modified, else the
// loaded text with the edits spliced in (docs/writeback.md), or, where an
// edit cannot be written in place, every document re-emitted; stamped
// "%YAML 1.2" when the record asks for it.
std::string document_to_yaml(const DocumentRecord& record);

// Puts "%YAML 1.2" (and "---" unless the text has one) at the top of a
// text, in place of a %YAML line there. Comment and blank lines before the
// first document are passed over, so directives below them stay above the
// marker. Only for a stream that holds a document: stamping an empty one
// would add an empty document.
void stamp_yaml12(std::string& text);

}  // namespace quendrile
