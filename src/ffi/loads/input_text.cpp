/*
 * Turns the data argument into one owned UTF-8 string or a pending exception. extract_input_text
 * takes a str in its UTF-8 form and hands bytes and bytearray to decode_input_bytes; other objects
 * pass through decode_buffer, which needs a view of plain bytes and gathers scattered ones first.
 * The encoding detected from the leading bytes then selects decode_utf16, decode_utf32 or
 * validate_utf8. Each route checks the size of the resulting text, and an oversized one sets a
 * Python exception at once, so callers must hold the interpreter lock.
 */
#include "ffi/loads/input_text.hpp"

#include <cstdint>
#include <optional>

#include "core/code_points.hpp"
#include "core/span.hpp"
#include "core/utf8_check.hpp"
#include "ffi/errors/exception_classes.hpp"
#include "scanner/scanner.hpp"

namespace quendrile::ffi {
namespace {

enum class Encoding { Utf8, Utf16Be, Utf16Le, Utf32Be, Utf32Le };

// YAML's detection: a byte order mark, else where the zero bytes stand among
// the first four; one byte (or none) is always UTF-8.
Encoding detect_encoding(std::string_view b) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
  const std::size_t n = b.size();
  // The UTF-32 marks must be tried before the UTF-16 ones: FF FE 00 00 also starts with FF FE and
  // would otherwise be taken for UTF-16.
  if (n >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) return Encoding::Utf32Be;
  if (n >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00) return Encoding::Utf32Le;
  if (n >= 2 && at(0) == 0xFE && at(1) == 0xFF) return Encoding::Utf16Be;
  if (n >= 2 && at(0) == 0xFF && at(1) == 0xFE) return Encoding::Utf16Le;
  // Too short for a UTF-32 unit, so only the UTF-16 patterns apply. Three bytes such as 41 00 42
  // still count as UTF-16 and are then refused by decode_utf16 for their odd length.
  if (n == 2 || n == 3) {
    if (at(0) == 0x00) return Encoding::Utf16Be;
    if (at(1) == 0x00) return Encoding::Utf16Le;
  }
  // The longer zero patterns come first within each byte order. 00 00 00 41 is UTF-32 and 00 41 00
  // 42 UTF-16, both big-endian; 41 00 00 00 is UTF-32 and 41 00 42 00 UTF-16, both little-endian.
  if (n >= 4) {
    if (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0x00) return Encoding::Utf32Be;
    if (at(0) == 0x00) return Encoding::Utf16Be;
    if (at(1) == 0x00 && at(2) == 0x00 && at(3) == 0x00) return Encoding::Utf32Le;
    if (at(1) == 0x00) return Encoding::Utf16Le;
  }
  return Encoding::Utf8;
}

std::unexpected<PendingException> decode_error(std::string message) {
  return std::unexpected(lazy_decode_error(std::move(message)));
}

std::unexpected<PendingException> text_too_large() {
  PyErr_SetString(PyExc_ValueError, "input text is too large");
  return python_error();
}

// The text with room for the scanner's zero padding behind it, so that the
// padded buffer can be made without moving the text again.
std::string with_padding_room(std::string_view text) {
  std::string out;
  out.reserve(text.size() + kScanPadding);
  out.append(text);
  return out;
}


// Assembles one code unit byte by byte, so neither the alignment of p nor the machine's own byte
// order matters. The width may be at most 4. For 00 41 read big-endian the shifts are 8 and 0,
// giving 0x41; read little-endian they are 0 and 8, giving 0x4100.
std::uint32_t read_unit(const std::uint8_t* p, std::size_t width, bool big_endian) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const std::size_t shift = 8 * (big_endian ? width - 1 - k : k);
    value |= static_cast<std::uint32_t>(p[k]) << shift;
  }
  return value;
}

// Takes the string by value and hands the same one back when it is valid, so a caller that moves
// its text in pays for no further copy.
PyResult<std::string> validate_utf8(std::string text) {
  if (is_text_too_large(text.size())) return text_too_large();
  const Utf8Check check = check_utf8(text);
  if (check.incomplete) {
    return decode_error("invalid UTF-8: incomplete utf-8 byte sequence from index " +
                        std::to_string(check.valid_up_to));
  }
  if (check.error_length) {
    return decode_error("invalid UTF-8: invalid utf-8 sequence of " + std::to_string(*check.error_length) +
                        " bytes from index " + std::to_string(check.valid_up_to));
  }
  return text;
}

// A view the buffer protocol gives that holds plain bytes: item size 1 and
// format "B" or "c", bare or after "@", "=" or ">".
bool is_byte_view(const Py_buffer& view) {
  if (view.shape == nullptr || view.strides == nullptr || view.itemsize != 1) return false;
  // In the buffer protocol a null format stands for unsigned bytes.
  if (view.format == nullptr) return true;
  std::string_view format = view.format;
  if (!format.empty() && (format[0] == '@' || format[0] == '=' || format[0] == '>')) format.remove_prefix(1);
  return format == "B" || format == "c";
}

std::unexpected<PendingException> unsupported_input() {
  PyErr_SetString(PyExc_TypeError, "loads() requires str, bytes, bytearray, or a buffer (e.g. memoryview)");
  return python_error();
}

// Owns one buffer export for the length of a scope. Copying is forbidden because two copies would
// release the same view twice, and held_ keeps the destructor from releasing a view that was never
// obtained. Call acquire at most once per object, since a second call would overwrite a view still
// held.
class BufferView {
 public:
  BufferView() = default;
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;
  ~BufferView() {
    if (held_) PyBuffer_Release(&view_);
  }
  bool acquire(PyObject* object) {
    held_ = PyObject_GetBuffer(object, &view_, PyBUF_FULL_RO) == 0;
    return held_;
  }
  const Py_buffer& view() const { return view_; }

 private:
  Py_buffer view_{};
  bool held_ = false;
};

PyResult<std::string> decode_buffer(PyObject* data) {
  BufferView buffer;
  if (!buffer.acquire(data)) {
    // Whatever error the failed request raised is replaced, so an object without a buffer and one
    // with the wrong item format give the same TypeError.
    PyErr_Clear();
    return unsupported_input();
  }
  const Py_buffer& view = buffer.view();
  if (!is_byte_view(view)) return unsupported_input();
  const std::size_t length = static_cast<std::size_t>(view.len);
  // Contiguous bytes are decoded where they stand; only scattered ones are
  // gathered first, so the input is copied once either way.
  if (PyBuffer_IsContiguous(&view, 'C')) {
    // The decoded result owns its bytes, so it stays valid after the view is released on return.
    return decode_input_bytes(std::string_view(static_cast<const char*>(view.buf), length));
  }
  std::string gathered;
  // Reserving before the resize sets the padding room aside in the same allocation that receives
  // the bytes.
  gathered.reserve(length + kScanPadding);
  gathered.resize(length);
  if (PyBuffer_ToContiguous(gathered.data(), &view, view.len, 'C') < 0) return python_error();
  // UTF-8 is validated in the gathered string itself, which becomes the result. The other
  // encodings need a new string anyway, so they go through decode_input_bytes.
  if (detect_encoding(gathered) == Encoding::Utf8) return validate_utf8(std::move(gathered));
  return decode_input_bytes(gathered);
}

}  // namespace

PyResult<std::string> decode_utf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 2 != 0) return decode_error("invalid UTF-16: byte count is not a multiple of 2");
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(units + kScanPadding);
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = read_unit(p + 2 * i, 2, big_endian);
    char32_t c = unit;
    // A low surrogate is legal only as the second half of a pair, and the pair branch below steps
    // over that half. One met here therefore has no partner.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return decode_error("invalid UTF-16: unpaired surrogate");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // At the end of the input the missing partner reads as 0, which fails the range test below
      // and is reported as an unpaired surrogate.
      const std::uint32_t next = i + 1 < units ? read_unit(p + 2 * (i + 1), 2, big_endian) : 0;
      if (!(next >= 0xDC00 && next <= 0xDFFF)) return decode_error("invalid UTF-16: unpaired surrogate");
      // Each half carries ten bits. D83D DE00 gives 0x3D << 10 = 0xF400, joined with 0x200 to
      // 0xF600, and adding 0x10000 yields U+1F600.
      c = 0x10000 + (((unit & 0x3FF) << 10) | (next & 0x3FF));
      ++i;
    }
    append_utf8(out, c);
    // Checked after each character because the UTF-8 size is not known beforehand: a two-byte unit
    // can become three bytes.
    if (is_text_too_large(out.size())) return text_too_large();
  }
  return out;
}

PyResult<std::string> decode_utf32(std::string_view bytes, bool big_endian) {
  if (bytes.size() % 4 != 0) return decode_error("invalid UTF-32: byte count is not a multiple of 4");
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::string out;
  out.reserve(bytes.size() / 4 + kScanPadding);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t c = read_unit(p + i, 4, big_endian);
    // Surrogates are refused even in pairs, because UTF-32 stores each character as a single unit.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return decode_error("invalid UTF-32: not a Unicode scalar value");
    }
    append_utf8(out, c);
    if (is_text_too_large(out.size())) return text_too_large();
  }
  return out;
}

PyResult<std::string> decode_input_bytes(std::string_view bytes) {
  switch (detect_encoding(bytes)) {
    case Encoding::Utf16Be: return decode_utf16(bytes, true);
    case Encoding::Utf16Le: return decode_utf16(bytes, false);
    case Encoding::Utf32Be: return decode_utf32(bytes, true);
    case Encoding::Utf32Le: return decode_utf32(bytes, false);
    case Encoding::Utf8: break;
  }
  // Refused before the copy: a huge input is not duplicated only to be
  // rejected.
  if (is_text_too_large(bytes.size())) return text_too_large();
  return validate_utf8(with_padding_room(bytes));
}

PyResult<std::string> extract_input_text(PyObject* data) {
  if (PyUnicode_Check(data)) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(data, &size);
    // A str holding a lone surrogate has no UTF-8 form; the interpreter's own exception is passed
    // on.
    if (utf8 == nullptr) return python_error();
    if (is_text_too_large(static_cast<std::size_t>(size))) return text_too_large();
    return with_padding_room(std::string_view(utf8, static_cast<std::size_t>(size)));
  }
  if (PyBytes_Check(data)) {
    return decode_input_bytes(
        std::string_view(PyBytes_AS_STRING(data), static_cast<std::size_t>(PyBytes_GET_SIZE(data))));
  }
  if (PyByteArray_Check(data)) {
    return decode_input_bytes(
        std::string_view(PyByteArray_AS_STRING(data), static_cast<std::size_t>(PyByteArray_GET_SIZE(data))));
  }
  return decode_buffer(data);
}

// Only the container is checked here; whether the values are callable is not tested.
PyResult<Ref> check_tags_argument(PyObject* tags) {
  if (tags == nullptr || tags == Py_None) return Ref();
  if (!PyDict_Check(tags)) {
    PyErr_SetString(PyExc_TypeError, "tags must be a dict (or Tags) mapping each tag name to a callable");
    return python_error();
  }
  return Ref::borrow(tags);
}

}  // namespace quendrile::ffi
