#pragma once

#include <string>

namespace quendrile {

// Appends the exact decimal value of an integral finite double ("-0.0" gives
// "0", 1e19 gives "10000000000000000000").
void append_exact_integer(std::string& out, double integral);

}  // namespace quendrile
