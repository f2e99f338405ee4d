#pragma once

// The `data` argument of the reading functions turned into one owned UTF-8
// text. A str is taken in its UTF-8 form; bytes, bytearray and buffers have
// their encoding detected by YAML's rules (byte order mark, else the pattern
// of zero bytes among the first four) and are decoded from UTF-8, UTF-16 or
// UTF-32. A byte order mark is kept (as EF BB BF); the readers skip it.

#include <string>
#include <string_view>

#include "ffi/binding/pending_exception.hpp"

namespace quendrile::ffi {

// Any input text; refuses texts whose UTF-8 form is too large for 32-bit
// positions (ValueError "input text is too large"). The string's capacity
// leaves room for the scanner's padding, so it can become the padded scan
// buffer without a second copy.
PyResult<std::string> extract_input_text(PyObject* data);

// Byte input, encoding detected; QuendrileDecodeError when undecodable.
PyResult<std::string> decode_input_bytes(std::string_view bytes);
PyResult<std::string> decode_utf16(std::string_view bytes, bool big_endian);
PyResult<std::string> decode_utf32(std::string_view bytes, bool big_endian);

// The `tags` argument: absent (nullptr or None) gives an empty reference, a
// dict or dict subclass a new reference to it, anything else TypeError.
PyResult<Ref> check_tags_argument(PyObject* tags);

}  // namespace quendrile::ffi
