// Composing with comments against the plain road's scan and decode of the
// same text, measured in the same run, with a breakdown of the composer's
// time. Input: a YAML file (bench/bench_compose.sh writes the load
// benchmark's configuration document).
//
// Build and run: bench/bench_compose.sh

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "decode/decoder.hpp"
#include "roundtrip/compose/composer.hpp"
#include "scanner/scanner.hpp"

namespace {

using namespace quendrile;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Every 4th line gets a comment after it, and every 10th a comment line
// above it, to show what attachment costs when there is something to attach.
std::string with_comments(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n % 10 == 5) out += line.substr(0, line.find_first_not_of(' ')) + "# note " + std::to_string(n) + "\n";
    out += line;
    const bool block_header = line.ends_with("|") || line.ends_with(">") || line.ends_with("|-");
    if (n % 4 == 0 && !block_header) out += "  # trailing";
    out += "\n";
  }
  return out;
}

// Build and release times of one road: the best of the runs.
struct RoadTimes {
  double build = 1e30;
  double release = 1e30;

  // Times `build`, then the destruction of what it returned.
  template <typename Build>
  void measure(Build&& build_once) {
    auto t0 = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point t1;
    {
      auto result = build_once();
      t1 = std::chrono::steady_clock::now();
    }
    auto t2 = std::chrono::steady_clock::now();
    build = std::min(build, std::chrono::duration<double, std::milli>(t1 - t0).count());
    release = std::min(release, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  double total() const { return build + release; }
};

void run(const char* name, const std::string& text, int runs) {
  PaddedText padded(text);
  RoadTimes plain, composed, scan;
  // The roads alternate, so a busy moment of the machine hits both.
  for (int i = 0; i < runs; ++i) {
    plain.measure([&] {
      auto out = decode_stream(padded, ResolverMode::Yaml12, {});
      if (!out) die("decode failed: " + out.error().message);
      return out;
    });
    composed.measure([&] {
      auto roots = compose_with_comments(padded);
      if (!roots) die("compose failed: " + roots.error().message);
      return roots;
    });
    scan.measure([&] {
      auto list = scan_tokens(padded.view(), ScanOptions{.keep_comments = true});
      if (!list) die("scan failed");
      return list;
    });
  }
  std::printf("%-27s %4.2f MB | with release: plain %5.2f ms, compose %5.2f ms, ratio %.2f"
              " | without: plain %5.2f ms, compose %5.2f ms, ratio %.2f | scan with comments %5.2f ms\n",
              name, static_cast<double>(text.size()) / 1e6, plain.total(), composed.total(),
              composed.total() / plain.total(), plain.build, composed.build, composed.build / plain.build,
              scan.build);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) die("usage: bench_compose FILE.yaml");
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::printf("YamlNode: %zu bytes\n", sizeof(YamlNode));
  run("config document", text, 30);
  run("config document + comments", with_comments(text), 30);
}
