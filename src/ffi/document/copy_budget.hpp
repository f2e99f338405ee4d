#pragma once

// Copies a round-trip document makes of its own aliases (detach, an
// assigned view or node handle) are held to the load's alias budget: the
// round-trip road keeps aliases as aliases, so an alias bomb loads, and only
// a copy would expand it. Each copy is measured before it is made
// (ExpandedCopyCost) and refused past the budget; none is cut short.

#include <string_view>

#include "decode/anchors.hpp"
#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// ValueError naming the budget when copies of `cost` pass it; `refused`
// opens the message ("cannot detach *a7").
PyResult<void> check_copy_budget(const CopyCost& cost, std::string_view refused);

}  // namespace quendrile::ffi
