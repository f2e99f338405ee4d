#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "describe.hpp"
#include "oracle.hpp"
#include "resolver/resolve.hpp"
#include "resolver/timestamp.hpp"

namespace quendrile {
namespace {

// Short texts built from the characters that matter to number and keyword
// rules, plus whole keywords.
std::vector<std::string> generated_scalars(std::uint64_t seed, std::size_t count) {
  std::mt19937_64 random(seed);
  constexpr std::string_view kAlphabet = "0123456789012345678901234567_.:+-eEx.b_:o1X9";
  const std::string_view words[] = {"yes", "No", "ON", "oFF", "y", "N", "true", "FALSE", "null",
                                    "~", "<<", ".inf", "-.Inf", ".NaN", "+.nan", "0x", "0b", "0o"};
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    if (random() % 8 == 0) text = words[random() % std::size(words)];
    const std::size_t length = 1 + random() % 7;
    for (std::size_t k = 0; k < length; ++k) text += kAlphabet[random() % kAlphabet.size()];
    if (random() % 4 == 0) text = text.substr(random() % text.size());
    texts.push_back(std::move(text));
  }
  return texts;
}

bool has(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

// Why strict YAML 1.1 here reads a text differently from PyYAML's safe
// resolution, or "" when the difference is not a known one.
//
// Known, reasoned differences:
// - PyYAML takes "0x" and "0b" prefixes in lower case only; "0X1F" is an int
//   here, as in YAML 1.2.
// - PyYAML's patterns take "_" only after a number's first digit; here every
//   "_" is removed before reading, wherever it stands ("1:_30", "0_x1F",
//   "._5"). PyYAML also wants a digit right before or after a leading point
//   ("-.5" is a string there, a float here).
// - Base-60 float fields after the first may carry "+" or an exponent here.
// - PyYAML raises for texts its patterns take but its constructor cannot
//   read ("0x_", "0b_"); here they are strings.
// - PyYAML's timestamp pattern applies at resolution; here dates are read
//   later by the decoder, so the resolver says "str".
std::string known_difference(std::string_view text, const std::string& ours, const std::string& theirs) {
  if (theirs == "timestamp" && ours == "str") return "timestamp";
  if (theirs.starts_with("err:") && ours == "str") return "PyYAML constructor fails";
  if (has(text, "XB")) return "upper-case prefix";
  if (has(text, "_") && ours != "str" && theirs == "str") return "separator";
  if (has(text, ":") && ours.starts_with("float") && theirs == "str") return "base-60 float field";
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos && ours.starts_with("float") && theirs == "str" &&
      (dot == 0 || !std::isdigit(static_cast<unsigned char>(text[dot - 1])))) {
    return "sign or separator before a leading point";
  }
  return "";
}

bool floats_agree(const std::string& ours, const std::string& theirs, bool base60) {
  if (!ours.starts_with("float:") || !theirs.starts_with("float:")) return false;
  const double a = std::strtod(ours.c_str() + 6, nullptr);
  const double b = std::strtod(theirs.c_str() + 6, nullptr);
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // PyYAML sums base-60 fields from the last, this reader from the first:
  // the last bit may differ.
  if (base60) return std::fabs(a - b) <= 1e-12 * std::fabs(b);
  return a == b;
}

TEST(StrictYaml11Differential, AgreesWithPyYamlSafeResolution) {
  const std::vector<std::string> texts = generated_scalars(2024, 60000);
  const auto answers = testing::ask_oracle("pyyaml", texts);
  if (!answers) GTEST_SKIP() << "PyYAML not available";
  std::map<std::string, int> differences;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    const std::string ours =
        testing::describe(resolve_scalar(ResolverMode::Yaml11Strict, text, ScalarStyle::Plain, {}));
    const std::string& theirs = (*answers)[i];
    if (ours == theirs || floats_agree(ours, theirs, has(text, ":"))) continue;
    const std::string reason = known_difference(text, ours, theirs);
    EXPECT_NE(reason, "") << '"' << text << "\" ours " << ours << " PyYAML " << theirs;
    if (std::getenv("SHOW_DIFFERENCES")) std::printf("%s: \"%s\" ours %s PyYAML %s\n", reason.c_str(), text.c_str(), ours.c_str(), theirs.c_str());
    ++differences[reason];
  }
  for (const auto& [reason, count] : differences) {
    std::printf("known difference %-45s %d\n", reason.c_str(), count);
  }
}

// Date-like texts with small mutations against PyYAML's timestamp reading.
// Known, reasoned differences: PyYAML's pattern takes only an upper-case
// "Z" and no blanks after the zone; both are accepted here.
TEST(TimestampDifferential, AgreesWithPyYamlTimestamps) {
  std::mt19937_64 random(99);
  const auto number = [&](int low, int high, int width) {
    std::string digits = std::to_string(low + static_cast<int>(random() % (high - low + 1)));
    while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
    return digits;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 30000; ++i) {
    std::string text = number(1, 9999, 4) + "-" + number(0, 13, 1 + random() % 2) + "-" +
                       number(0, 32, 1 + random() % 2);
    if (random() % 3 != 0) {
      text += std::string_view("T t \t  ")[random() % 7] == ' ' ? " " : (random() % 2 ? "T" : "t");
      text += number(0, 25, 1 + random() % 2) + ":" + number(0, 61, 2) + ":" + number(0, 61, 2);
      if (random() % 2) text += "." + number(0, 99999999, 1 + random() % 9).substr(0, 1 + random() % 9);
      switch (random() % 5) {
        case 0:
          text += std::string(random() % 2 ? " " : "") + (random() % 2 ? "Z" : "z");
          break;
        case 1:
          text += std::string(random() % 2 ? " " : "") + (random() % 2 ? "+" : "-") + number(0, 25, 1 + random() % 2);
          if (random() % 2) text += ":" + number(0, 99, 2);
          break;
        default:
          break;
      }
    }
    if (random() % 10 == 0) text.insert(random() % (text.size() + 1), 1, "x-: 0"[random() % 5]);
    if (random() % 6 == 0) text += std::string_view(" \t ")[random() % 3];
    texts.push_back(std::move(text));
  }
  // The same texts as PyYAML's pattern would need them: "Z" in upper case,
  // trailing blanks removed.
  std::vector<std::string> queries = texts;
  for (const std::string& text : texts) {
    std::string normalized = text.substr(0, text.find_last_not_of(" \t") + 1);
    if (!normalized.empty() && normalized.back() == 'z') normalized.back() = 'Z';
    queries.push_back(std::move(normalized));
  }
  const auto answers = testing::ask_oracle("timestamp", queries);
  if (!answers) GTEST_SKIP() << "PyYAML not available";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto ours = parse_timestamp(texts[i]);
    const std::string ours_text = ours ? format_timestamp(*ours) : "none";
    const std::string& theirs = (*answers)[i];
    const std::string& theirs_normalized = (*answers)[texts.size() + i];
    const bool date_time = texts[i].find(':') != std::string::npos;
    if (ours_text == theirs) continue;
    EXPECT_TRUE(date_time && theirs == "none" && ours_text == theirs_normalized)
        << '"' << texts[i] << "\" ours " << ours_text << " PyYAML " << theirs;
  }
}

}  // namespace
}  // namespace quendrile
