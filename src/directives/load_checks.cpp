/*
 * Checks syntax trees for repeated mapping keys and for scalars that YAML 1.1 and 1.2 read
 * differently. Both duplicate searches run the same DuplicateWalk and differ in their callback:
 * one stops at the first repeat and keeps it, the other collects a warning and goes on. Keys are
 * compared by their KeyIdentities numbers, and the readable form of a key is built only once it
 * has proved to be repeated. Warnings of both kinds pass through naming_its_file, which adds the
 * path where one is known.
 */
#include "directives/load_checks.hpp"

#include "core/stack_guard.hpp"
#include "core/utf8_check.hpp"
#include "decode/check_messages.hpp"
#include "decode/shown_key.hpp"
#include "directives/key_identity.hpp"
#include "directives/merge_key_node.hpp"

namespace quendrile {
namespace {

// Shows a key as the plain road shows the key it decodes: an alias as what
// it means, a scalar as the value it reads as.
void append_shown_key(ShownKey& shown, const YamlNode& key, ResolverMode mode, const AnchorIndex& anchors) {
  with_stack_guard([&] {
    // Tested on entry and again in both loops, so a huge key, or one that aliases multiply, is
    // walked only until the shown text is full.
    if (shown.full()) return;
    if (key.as_alias()) {
      const YamlNode* definition = anchors.definition_of(key);
      if (definition == nullptr) return shown.append("null");
      return append_shown_key(shown, *definition, mode, anchors);
    }
    if (const SequenceNode* sequence = key.as_sequence()) {
      shown.append("[");
      for (std::size_t i = 0; i < sequence->items.size() && !shown.full(); ++i) {
        if (i) shown.append(", ");
        append_shown_key(shown, sequence->items[i], mode, anchors);
      }
      return shown.append("]");
    }
    if (const MappingNode* mapping = key.as_mapping()) {
      shown.append("{");
      for (std::size_t i = 0; i < mapping->pairs.size() && !shown.full(); ++i) {
        if (i) shown.append(", ");
        append_shown_key(shown, mapping->pairs[i].key, mode, anchors);
        shown.append(": ");
        append_shown_key(shown, mapping->pairs[i].value, mode, anchors);
      }
      return shown.append("}");
    }
    const ScalarNode* scalar = key.as_scalar();
    shown.append_value(scalar ? key_scalar_value(mode, scalar->text, scalar->style, key.tag())
                              : key_scalar_value(mode, {}, ScalarStyle::Plain, key.tag()));  // an empty node
  });
}

std::string shown_key(const YamlNode& key, ResolverMode mode, const AnchorIndex& anchors) {
  ShownKey shown;
  append_shown_key(shown, key, mode, anchors);
  return std::move(shown).finish();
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
      // One set per mapping: the same key in a nested mapping or in a sibling is no repeat, though
      // all of them draw numbers from the same KeyIdentities.
      HashSet<std::uint32_t> seen;
      // A pair is checked once its key and value are walked: the order in
      // which the plain decoder meets repeated keys.
      for (const NodePair& pair : mapping->pairs) {
        // In {a: 1, a: {b: 1, b: 2}} the inner b is therefore handed over before the outer a.
        if (!visit(pair.key) || !visit(pair.value)) return false;
        // The first occurrence is only recorded, each later one is reported: a key written three
        // times gives two findings. Merge keys are left out of the set altogether.
        if (!is_merge_key_node(pair.key) && !seen.insert(identities_.identity(pair.key)).second) {
          if (!found_(pair.key)) return false;
        }
      }
    }
    // Scalars and aliases end here. An alias is not followed, so a repeat inside an anchored
    // mapping is reported where it is defined and not again at each use.
    return true;
  }

  KeyIdentities& identities_;
  Found& found_;
};

// The table is indexed by file id, so slot 0 belongs to the text itself and is not used for it;
// `root` is. With three paths, id 2 takes included[2]; with two, the warning comes back unchanged,
// as it does for id 0 without a `root`.
std::string naming_its_file(std::string warning, const Span& span, const WarningFiles& files) {
  if (span.file_id != 0 && span.file_id < files.included.size()) {
    return warning_in_file(std::move(warning), files.included[span.file_id]);
  }
  if (span.file_id == 0 && files.root) return warning_in_file(std::move(warning), *files.root);
  return warning;
}

template <class Found>
bool walk_duplicates(const YamlNode& root, KeyIdentities& identities, Found found) {
  // The walk keeps a reference to `found`, which is this function's own parameter and so outlives
  // it.
  return DuplicateWalk<Found>(identities, found).visit(root);
}

}  // namespace

// A path is raw bytes that need not be valid UTF-8, hence the lossy conversion before it joins the
// message.
std::string warning_in_file(std::string warning, std::string_view path) {
  return warning + " (in " + utf8_lossy(path) + ")";
}

std::optional<DuplicateKeyFinding> find_duplicate_key(const YamlNode& root, ResolverMode mode,
                                                      const AnchorIndex& anchors) {
  return first_duplicate_key_in_documents(std::span(&root, 1), mode, anchors);
}

std::optional<DuplicateKeyFinding> first_duplicate_key_in_documents(std::span<const YamlNode> roots,
                                                                    ResolverMode mode, const AnchorIndex& anchors) {
  // Shared by all roots, so a definition reached through several aliases is numbered once for the
  // whole call.
  KeyIdentities identities(mode, anchors);
  std::optional<DuplicateKeyFinding> finding;
  for (const YamlNode& root : roots) {
    walk_duplicates(root, identities, [&](const YamlNode& key) {
      finding = DuplicateKeyFinding{duplicate_key_message(shown_key(key, mode, anchors)), key.span};
      return false;
    });
    // Returning false ends only the walk of the current root; without this break a repeat in a
    // later root would overwrite the first finding.
    if (finding) break;
  }
  return finding;
}

std::vector<std::string> duplicate_key_warnings(std::span<const YamlNode> roots, ResolverMode mode,
                                                const AnchorIndex& anchors, const WarningFiles& files) {
  KeyIdentities identities(mode, anchors);
  std::vector<std::string> warnings;
  for (const YamlNode& root : roots) {
    walk_duplicates(root, identities, [&](const YamlNode& key) {
      warnings.push_back(naming_its_file(duplicate_key_warning(shown_key(key, mode, anchors), key.span), key.span, files));
      return true;
    });
  }
  return warnings;
}

void yaml11_warnings_inner(const YamlNode& node, ResolverMode mode, std::vector<std::string>& out,
                           const WarningFiles& files) {
  if (mode == ResolverMode::Yaml12) return;
  // A warning quotes the scalar: never the text of a secret.
  if (node.source() && value_source(*node.source()).tag == "!secret") return;
  // Entered once per nesting level, after the tests above, so a secret met at any depth is skipped
  // with everything below it. Aliases match no branch, so an anchored scalar is judged only where
  // it is defined.
  with_stack_guard([&] {
    if (const ScalarNode* scalar = node.as_scalar()) {
      ScalarTag tag = node.tag() ? ScalarTag(*node.tag()) : std::nullopt;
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

std::vector<std::string> yaml11_warnings(std::span<const YamlNode> roots, ResolverMode mode,
                                         const WarningFiles& files) {
  std::vector<std::string> warnings;
  for (const YamlNode& root : roots) yaml11_warnings_inner(root, mode, warnings, files);
  return warnings;
}

}  // namespace quendrile
