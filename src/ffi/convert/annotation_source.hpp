#pragma once

// Where an annotated object came from: the source record of a node and the
// annotated objects built with it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/types/annotated.hpp"
#include "resolver/resolve.hpp"
#include "roundtrip/tree/ast.hpp"

namespace quendrile::ffi {

class Annotator {
 public:
  // `file_names` (index = file id) name the files of the records; a span
  // whose file id is past them has no file. With `numbers`, ints and floats
  // are annotated too.
  static PyResult<Annotator> create(std::vector<std::string> file_names, bool numbers);

  // Lines and columns 1-based, offsets 0-based; the directive or custom tag
  // that made the node.
  AnnotationMetadata record(const YamlNode& node) const;

  PyResult<Ref> new_list(const YamlNode& node) const { return new_annotated_list(record(node)); }
  PyResult<Ref> new_dict(const YamlNode& node) const { return new_annotated_dict(record(node)); }

  // The annotated form of a scalar read as `resolution`: an annotated str for
  // a string, an annotated int or float when numbers are annotated; nothing
  // for every other reading (the caller makes the plain object).
  PyResult<std::optional<Ref>> scalar(const YamlNode& node, const ScalarNode& scalar,
                                      const Resolution& resolution) const;

 private:
  Annotator(std::vector<std::string> file_names, std::vector<Ref> file_objects, std::vector<Ref> style_names,
            Ref source_name, bool numbers)
      : file_names_(std::move(file_names)),
        file_objects_(std::move(file_objects)),
        style_names_(std::move(style_names)),
        source_name_(std::move(source_name)),
        untagged_texts_((file_objects_.size() + 1) * style_names_.size()),
        numbers_(numbers) {}

  // An annotated scalar of the class `cls` (a subclass of `base`) made from
  // the value and the node's record.
  PyResult<Ref> make(PyObject* cls, PyTypeObject* base, Ref value, const YamlNode& node, ScalarStyle style) const;

  // The one-item argument tuple for a base constructor, holding `value`;
  // reused from scalar to scalar, as packing one per scalar showed in
  // profiles.
  PyResult<PyObject*> constructor_arguments(Ref value) const;

  // The node's record in the order the classes keep it.
  PyResult<Ref> source_record(const YamlNode& node, ScalarStyle style) const;

  // The record's (file, style, source_tag, source_target); one tuple for all
  // untagged nodes of a file and style.
  PyResult<Ref> record_texts(const YamlNode& node, ScalarStyle style) const;

  std::vector<std::string> file_names_;
  std::vector<Ref> file_objects_;  // the names as str
  std::vector<Ref> style_names_;   // "plain", "single", ... by ScalarStyle
  Ref source_name_;                // "_source", the attribute holding the record
  mutable std::vector<Ref> untagged_texts_;  // by file id (past the files: none), then style
  mutable Ref arguments_;                    // see constructor_arguments
  bool numbers_;
};

}  // namespace quendrile::ffi
