#pragma once

#include <expected>
#include <string>
#include <string_view>

// The check every tag handed to dumps passes, so that the written tag is one
// the scanner reads back: it starts with "!", holds no blank, control or
// non-character, is a well-formed verbatim tag or a primary or secondary
// shorthand (named handles need a %TAG directive that dumps never writes),
// and a shorthand holds no closing flow indicator.
namespace quendrile::encode {

// The message of the first failing check, for an encode error.
[[nodiscard]] std::expected<void, std::string> validate_dump_tag(std::string_view tag);

// The form of `tag` that dumps writes. A global tag, one that opens with a
// URI scheme (what a %TAG handle resolves to, "tag:example.com,2000:point"),
// is written in its verbatim form, "!<tag:example.com,2000:point>", which
// the scanner reads back as that same tag; such a tag holding ">" has no
// written form. Every other tag must pass validate_dump_tag (so must start
// with "!") and is written as given.
[[nodiscard]] std::expected<std::string, std::string> dump_tag_form(std::string tag);

}  // namespace quendrile::encode
