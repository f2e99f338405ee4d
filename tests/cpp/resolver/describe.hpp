#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "resolver/resolve.hpp"

namespace quendrile::testing {

// A resolution as compact text, so tables can state expectations as
// "int:31", "float:inf", "bool:true", "bigint", "str".
inline std::string describe(const Resolution& r) {
  char buffer[64];
  switch (r.kind) {
    case ResolutionKind::Null:
      return "null";
    case ResolutionKind::Bool:
      return r.bool_value ? "bool:true" : "bool:false";
    case ResolutionKind::Int:
      return "int:" + std::to_string(r.int_value);
    case ResolutionKind::BigInt:
      return "bigint";
    case ResolutionKind::Float:
      if (std::isnan(r.float_value)) return "float:nan";
      std::snprintf(buffer, sizeof buffer, "float:%.17g", r.float_value);
      return buffer;
    case ResolutionKind::Str:
      return "str";
    case ResolutionKind::Merge:
      return "merge";
  }
  return "?";
}

}  // namespace quendrile::testing
