#include "directives/load_checks.hpp"

#include "core/escaped_text.hpp"
#include "core/stack_guard.hpp"
#include "core/utf8_check.hpp"
#include "decode/check_messages.hpp"
#include "directives/key_identity.hpp"
#include "directives/merge_key_node.hpp"

namespace quendrile {
namespace {

// How a key is named in the messages: a scalar by its text, any other node by
// the printed form of its kind ("Null", Alias("a"), or the collection with
// every child printed in full).
std::string shown_key(const YamlNode& key) {
  if (const ScalarNode* scalar = key.as_scalar()) return scalar->text;
  std::string out;
  if (const AliasNode* alias = key.as_alias()) {
    out = "Alias(";
    append_escaped_literal(out, alias->name);
    out += ')';
  } else if (const SequenceNode* sequence = key.as_sequence()) {
    out = "Sequence([";
    for (std::size_t i = 0; i < sequence->items.size(); ++i) {
      if (i) out += ", ";
      append_debug_yaml_node(out, sequence->items[i]);
    }
    out += "])";
  } else if (const MappingNode* mapping = key.as_mapping()) {
    out = "Mapping([";
    for (std::size_t i = 0; i < mapping->pairs.size(); ++i) {
      out += i ? ", (" : "(";
      append_debug_yaml_node(out, mapping->pairs[i].key);
      out += ", ";
      append_debug_yaml_node(out, mapping->pairs[i].value);
      out += ')';
    }
    out += "])";
  } else {
    out = "Null";
  }
  return out;
}

// Walks the mappings of one tree in document order and hands every repeated
// key to `found`, which returns false to stop the walk.
template <class Found>
class DuplicateWalk {
 public:
  DuplicateWalk(KeyIdentities& identities, Found& found) : identities_(identities), found_(found) {}

  // False once `found` asked to stop.
  bool visit(const YamlNode& node) {
    return with_stack_guard([&] { return visit_here(node); });
  }

 private:
  bool visit_here(const YamlNode& node) {
    if (const SequenceNode* sequence = node.as_sequence()) {
      for (const YamlNode& item : sequence->items) {
        if (!visit(item)) return false;
      }
    } else if (const MappingNode* mapping = node.as_mapping()) {
      HashSet<std::uint32_t> seen;
      for (const NodePair& pair : mapping->pairs) {
        if (!is_merge_key_node(pair.key) && !seen.insert(identities_.identity(pair.key)).second) {
          if (!found_(pair.key)) return false;
        }
        if (!visit(pair.key) || !visit(pair.value)) return false;
      }
    }
    return true;
  }

  KeyIdentities& identities_;
  Found& found_;
};

// " (in {path})" after a warning about a node of an included file.
std::string naming_its_file(std::string warning, const Span& span, LoadFilePaths files) {
  if (span.file_id != 0 && span.file_id < files.size()) warning += " (in " + utf8_lossy(files[span.file_id]) + ")";
  return warning;
}

template <class Found>
bool walk_duplicates(const YamlNode& root, KeyIdentities& identities, Found found) {
  return DuplicateWalk<Found>(identities, found).visit(root);
}

}  // namespace

std::optional<DuplicateKeyFinding> find_duplicate_key(const YamlNode& root, ResolverMode mode,
                                                      const AnchorIndex& anchors) {
  return first_duplicate_key_in_documents(std::span(&root, 1), mode, anchors);
}

std::optional<DuplicateKeyFinding> first_duplicate_key_in_documents(std::span<const YamlNode> roots,
                                                                    ResolverMode mode, const AnchorIndex& anchors) {
  KeyIdentities identities(mode, anchors);
  std::optional<DuplicateKeyFinding> finding;
  for (const YamlNode& root : roots) {
    walk_duplicates(root, identities, [&](const YamlNode& key) {
      finding = DuplicateKeyFinding{duplicate_key_message(shown_key(key)), key.span};
      return false;
    });
    if (finding) break;
  }
  return finding;
}

std::vector<std::string> duplicate_key_warnings(std::span<const YamlNode> roots, ResolverMode mode,
                                                const AnchorIndex& anchors, LoadFilePaths files) {
  KeyIdentities identities(mode, anchors);
  std::vector<std::string> warnings;
  for (const YamlNode& root : roots) {
    walk_duplicates(root, identities, [&](const YamlNode& key) {
      warnings.push_back(naming_its_file(duplicate_key_warning(shown_key(key), key.span), key.span, files));
      return true;
    });
  }
  return warnings;
}

void yaml11_warnings_inner(const YamlNode& node, ResolverMode mode, std::vector<std::string>& out,
                           LoadFilePaths files) {
  if (mode == ResolverMode::Yaml12) return;
  // A warning quotes the scalar: never the text of a secret.
  if (node.source && node.source->tag == "!secret") return;
  with_stack_guard([&] {
    if (const ScalarNode* scalar = node.as_scalar()) {
      ScalarTag tag = node.tag ? ScalarTag(*node.tag) : std::nullopt;
      if (auto warning = yaml11_difference_warning(mode, scalar->text, scalar->style, tag, node.span)) {
        out.push_back(naming_its_file(std::move(*warning), node.span, files));
      }
    } else if (const SequenceNode* sequence = node.as_sequence()) {
      for (const YamlNode& item : sequence->items) yaml11_warnings_inner(item, mode, out, files);
    } else if (const MappingNode* mapping = node.as_mapping()) {
      for (const NodePair& pair : mapping->pairs) {
        yaml11_warnings_inner(pair.key, mode, out, files);
        yaml11_warnings_inner(pair.value, mode, out, files);
      }
    }
  });
}

std::vector<std::string> yaml11_warnings(std::span<const YamlNode> roots, ResolverMode mode, LoadFilePaths files) {
  std::vector<std::string> warnings;
  for (const YamlNode& root : roots) yaml11_warnings_inner(root, mode, warnings, files);
  return warnings;
}

}  // namespace quendrile
