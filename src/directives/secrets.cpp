#include "directives/secrets.hpp"

#include <cerrno>
#include <utility>
#include <vector>

#include "decode/decoder.hpp"
#include "directives/anchor_index.hpp"
#include "core/span.hpp"
#include "files/byte_path.hpp"
#include "directives/confinement.hpp"
#include "directives/directive_position.hpp"
#include "directives/directive_node.hpp"
#include "directives/load_expansion.hpp"
#include "directives/unanchored_copy.hpp"
#include "roundtrip/compose/composer.hpp"

namespace quendrile {
namespace {

IncludeError secrets_file_error(std::string message, const std::string& candidate,
                                std::optional<Span> position = std::nullopt,
                                IncludeErrorKind kind = IncludeErrorKind::Include) {
  return IncludeError{position, std::move(message), candidate, {}, kind};
}

std::unexpected<IncludeError> unreadable_secrets_file(const std::string& candidate, std::string reason) {
  return std::unexpected(secrets_file_error("cannot read secrets.yaml: " + std::move(reason), candidate));
}

// A path through a missing entry, or through a file where a directory
// would be, names no file.
bool names_no_file(const FileError& error) {
  return error.kind == FileError::Kind::Os && (error.code == ENOENT || error.code == ENOTDIR);
}

// The text of a secrets.yaml, or nothing when there is no such file: only
// then does the search go on to the parent directory. A candidate that
// exists and cannot be read or decoded (a directory, a FIFO, a link to
// nothing or out of the include directory, text that is not UTF-8, no
// descriptor left) fails the load, since passing it over would use the
// parent's value of the same name without a word.
std::expected<std::optional<std::string>, IncludeError> read_secrets_file(IncludeContext& context,
                                                                          const std::string& candidate) {
  if (!context.root.fd.valid()) {
    if (names_no_file(context.root.open_error)) return std::nullopt;
    return unreadable_secrets_file(candidate, file_error_reason(context.root.open_error));
  }
  WalkResult walked = walk_confined(*context.file_system, context.root, candidate, OpenAs::File);
  switch (walked.outcome) {
    case WalkOutcome::Found:
      break;
    case WalkOutcome::Outside:
      return std::unexpected(
          secrets_file_error(outside_message(candidate), candidate, std::nullopt, IncludeErrorKind::IncludeConfinement));
    case WalkOutcome::DanglingLink:
      return unreadable_secrets_file(candidate, names_no_file(walked.error) ? "symbolic link to a missing file"
                                                                          : file_error_reason(walked.error));
    case WalkOutcome::Missing:
      if (too_many_links(walked.error)) {
        return std::unexpected(secrets_file_error(too_many_links_message(candidate), candidate, std::nullopt,
                                                  IncludeErrorKind::IncludeConfinement));
      }
      if (names_no_file(walked.error)) return std::nullopt;
      return unreadable_secrets_file(candidate, file_error_reason(walked.error));
  }
  auto read = context.file_system->read_file(walked.entry, kMaxTextBytes);
  if (!read) return unreadable_secrets_file(candidate, file_error_reason(read.error()));
  return std::move(read->text);
}

// The table of one secrets.yaml: empty when there is no such file; what
// the file says, or that it cannot be read, can fail.
std::expected<std::unique_ptr<SecretTable>, IncludeError> load_secret_table(IncludeContext& context,
                                                                           const std::string& candidate) {
  auto table = std::make_unique<SecretTable>();
  auto text = read_secrets_file(context, candidate);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return table;
  const PaddedText padded(**text);
  const std::uint32_t id = register_file(context, candidate, std::move(**text));
  ComposeResult documents = compose_file_with_comments(padded, id);
  if (!documents) {
    const ScanError& error = documents.error();
    return std::unexpected(secrets_file_error("invalid secrets.yaml: " + error.message, candidate, error.span));
  }
  if (documents->empty() || documents->front().is_null()) return table;
  if (documents->front().as_mapping() == nullptr) {
    return std::unexpected(secrets_file_error("secrets.yaml does not contain a dictionary", candidate));
  }
  // The table keeps the document, and values are copied from it only when
  // used, with their aliases expanded against this file's own anchors: no
  // alias of an including file can name a secret, and no alias inside a
  // secret means an anchor of the includer.
  table->document = std::move(documents->front());
  const YamlNode& root = table->document;
  index_anchors(root, table->anchors);
  ExpandedCopyCost costs(table->anchors);
  for (const NodePair& pair : root.as_mapping()->pairs) {
    if (contains_secret_tag(pair.value)) {
      return std::unexpected(secrets_file_error("secrets not supported in a secrets.yaml file", candidate));
    }
    const ScalarNode* key = pair.key.as_scalar();
    if (key == nullptr) continue;
    if (key->text == "logger") {
      const ScalarNode* level = pair.value.as_scalar();
      if (level == nullptr || !is_debug_word(level->text)) {
        context.warnings.push_back("secrets.yaml: 'logger: debug' expected, but a different value was found");
      }
      continue;
    }
    table->secrets.insert_or_assign(key->text, StoredSecret{&pair.value, costs.of(pair.value)});
  }
  return table;
}

// The cached table of D/secrets.yaml, loaded on first need.
std::expected<const SecretTable*, IncludeError> secret_table_for(IncludeContext& context, std::string_view dir) {
  std::string candidate = path::join(dir, "secrets.yaml");
  if (auto cached = context.secrets_cache.find(candidate); cached != context.secrets_cache.end()) {
    return cached->second.get();
  }
  auto table = load_secret_table(context, candidate);
  if (!table) return std::unexpected(std::move(table.error()));
  return context.secrets_cache.insert_or_assign(std::move(candidate), std::move(*table)).first->second.get();
}

// The directory whose secrets.yaml is read first: that of the directive's
// file, or the confinement root for a file that names nothing on disk (the
// default root path).
std::optional<std::string> first_secrets_directory(IncludeContext& context, std::uint32_t file_id,
                                                   const std::string& current) {
  // Included files are registered under the canonical path the walk found.
  if (file_id != 0 && file_id < context.files.size()) return std::string(path::parent(current));
  if (auto canonical = context.file_system->canonicalize(current); canonical && path::has_parent(*canonical)) {
    return std::string(path::parent(*canonical));
  }
  return context.root.path;
}

// Where this use takes the load's copies past the alias budget, if it does:
// the value in secrets.yaml when one copy of it alone passes the budget, as
// decoding that file would fail there; else the directive.
std::optional<Span> charge_secret_copy(IncludeContext& context, const StoredSecret& secret, const YamlNode& directive) {
  context.secret_copies.add(secret.cost);
  if (!exceeds_alias_budget(context.secret_copies)) return std::nullopt;
  return exceeds_alias_budget(secret.cost) ? secret.value->span : directive_position(context, directive);
}

}  // namespace

bool is_debug_word(std::string_view text) {
  constexpr std::string_view kDebug = "debug";
  if (text.size() != kDebug.size()) return false;
  for (std::size_t i = 0; i < kDebug.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != kDebug[i]) return false;
  }
  return true;
}

bool contains_secret_tag(const YamlNode& node) {
  std::vector<const YamlNode*> pending{&node};
  while (!pending.empty()) {
    const YamlNode* current = pending.back();
    pending.pop_back();
    if (current->tag() == "!secret") return true;
    if (const SequenceNode* sequence = current->as_sequence()) {
      for (const YamlNode& item : sequence->items) pending.push_back(&item);
    } else if (const MappingNode* mapping = current->as_mapping()) {
      for (const NodePair& pair : mapping->pairs) {
        pending.push_back(&pair.key);
        pending.push_back(&pair.value);
      }
    }
  }
  return false;
}

void make_pending_secret_copies(IncludeContext& context, std::size_t first) {
  for (std::size_t i = first; i < context.pending_secret_copies.size(); ++i) {
    const PendingSecretCopy& pending = context.pending_secret_copies[i];
    YamlNode value = copy_unanchored(*pending.secret->value, pending.table->anchors);
    YamlNode& place = *pending.slot;
    value.span = place.span;
    value.set_anchor(place.anchor());
    value.edit_properties().source = std::move(place.edit_properties().source);
    place = std::move(value);
  }
  context.pending_secret_copies.resize(first);
}

std::expected<YamlNode, IncludeError> resolve_secret(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain) {
  const std::string name = directive_text(node);
  const std::string current = file_path_of(context, node.span.file_id);
  std::optional<std::string> dir = first_secrets_directory(context, node.span.file_id, current);
  const StoredSecret* found = nullptr;
  const SecretTable* found_in = nullptr;
  while (dir && is_confined(context, *dir)) {
    auto table = secret_table_for(context, *dir);
    if (!table) return std::unexpected(std::move(table.error()));
    if (auto entry = (*table)->secrets.find(name); entry != (*table)->secrets.end()) {
      found = &entry->second;
      found_in = *table;
      break;
    }
    if (path::same_components(*dir, *context.root.path) || !path::has_parent(*dir)) break;
    dir = std::string(path::parent(*dir));
  }
  if (found != nullptr) {
    if (std::optional<Span> overflow = charge_secret_copy(context, *found, node)) {
      return std::unexpected(
          IncludeError{*overflow, std::string(kAliasBombMessage), current, chain, IncludeErrorKind::ExpansionBudget});
    }
    YamlNode placeholder = node_at_directive(NullNode{}, node.span);
    set_source(placeholder, "!secret", name);
    // The directive's node is where the placeholder will stand: expansion
    // replaces it in place, and owns it, as it owns the whole tree.
    context.pending_secret_copies.push_back({const_cast<YamlNode*>(&node), found, found_in});
    return placeholder;
  }
  const Span position = directive_position(context, node);
  if (context.switches.secret_warn) {
    context.missing_secrets.push_back({name, current, position.line});
    return node_at_directive(NullNode{}, node.span);
  }
  return std::unexpected(IncludeError{position, "secret '" + name + "' is not defined in any secrets.yaml", current,
                                      chain, IncludeErrorKind::SecretNotFound});
}

}  // namespace quendrile
