#pragma once

#include <string>
#include <string_view>

namespace quendrile::ffi {

// Path and argument bytes as a message shows them: invalid UTF-8 as U+FFFD
// and control characters escaped, so that a file name can neither break a
// message into lines of its own nor drive the terminal that shows it.
std::string shown_text(std::string_view bytes);

}  // namespace quendrile::ffi
