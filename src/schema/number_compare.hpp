#pragma once

// Numbers of instances and schema keywords compared as Python compares the
// loaded values: integers of any size exactly, an integer against a float by
// exact value. The numeric keywords and their messages use these.

#include <optional>
#include <string>

#include "schema/instance.hpp"
#include "schema/schema_index.hpp"

namespace quendrile {

// True for Int, BigInt and Float instances.
bool is_number(const Instance& instance);

// -1, 0 or 1 as a is less than, equal to or greater than b; none when either
// is NaN or no number.
std::optional<int> compare_numbers(const Instance& a, const Instance& b);

// True when the divisor can stand in multipleOf: a number greater than 0.
bool is_positive_number(const Instance& divisor);

// multipleOf for a positive divisor. Two integers: exact. A float by an
// integer divisor: the exact remainder of the float by the divisor as a
// float, as Python's % gives it. A float divisor: the quotient is an integer
// within two units in the last place of the quotient, so that decimal
// multiples (0.3 of 0.1) pass while the tolerance never grows with the
// divisor; a quotient past the float range is settled exactly.
bool is_multiple_of(const Instance& x, const Instance& divisor);

// Integers in full decimal, floats in their shortest digits ("5", "2.5").
std::string number_message_text(const Instance& number);
// The value of a count or length keyword of the table as messages show it.
std::string bound_text(const KeywordTable& table, Keyword keyword);

}  // namespace quendrile
