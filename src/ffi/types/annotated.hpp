#pragma once

// QuendrileAnnotatedDict and QuendrileAnnotatedList: the dict and list
// subclasses an annotated load returns, each carrying where its node came
// from. Created empty with their record; the caller fills the contents.

#include <cstdint>
#include <optional>
#include <string>

#include "ffi/binding/pending_exception.hpp"
#include "ffi/binding/ref.hpp"

namespace quendrile::ffi {

// Lines and columns are 1-based, offsets 0-based bytes. An instance made from
// Python carries the empty record: zeros and no texts.
struct AnnotationMetadata {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::optional<std::string> file;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
  std::uint32_t offset = 0;
  std::uint32_t end_offset = 0;
  std::optional<std::string> source_tag;     // the directive or custom tag that made the node
  std::optional<std::string> source_target;  // the directive's argument
};

// The classes, created on first use and kept for the life of the process.
PyResult<PyTypeObject*> quendrile_annotated_dict_class();
PyResult<PyTypeObject*> quendrile_annotated_list_class();

// An empty instance holding `metadata`; fill it with PyDict_SetItem or
// PyList_Append.
PyResult<Ref> new_annotated_dict(AnnotationMetadata metadata);
PyResult<Ref> new_annotated_list(AnnotationMetadata metadata);

}  // namespace quendrile::ffi
