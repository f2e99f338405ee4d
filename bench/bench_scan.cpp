// Scanning throughput on generated configuration-like text, side by side
// with libyaml's scanner on the same text, and the memory of the token list:
// scanning into a whole token list (scan_tokens), and scanning a window at a
// time as the plain load road does (TokenStream), which like libyaml's
// scanner hands tokens out as it goes.
//
// Build and run: bench/bench_scan.sh

#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "scanner/padded_text.hpp"
#include "scanner/scanner.hpp"
#include "scanner/token_stream.hpp"

namespace {

using quendrile::PaddedText;

class Lcg {
 public:
  std::uint32_t next(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_ = 42;
};

const char* const kWords[] = {"server", "port", "timeout", "enabled", "name", "path", "retries", "level",
                              "format", "cache", "backend", "region", "replicas", "image", "version"};

std::string word(Lcg& rng) { return kWords[rng.next(std::size(kWords))]; }

// Nested mappings and sequences of plain, quoted and block scalars, with
// comments, until the text reaches `size` bytes.
std::string generate_config(std::size_t size) {
  Lcg rng;
  std::string out;
  std::size_t service = 0;
  while (out.size() < size) {
    out += "# service " + std::to_string(service) + " settings\n";
    out += "service_" + std::to_string(service++) + ":\n";
    out += "  name: " + word(rng) + "-" + word(rng) + "\n";
    out += "  port: " + std::to_string(1000 + rng.next(60000)) + "  # listening port\n";
    out += "  enabled: " + std::string(rng.next(2) ? "true" : "false") + "\n";
    out += "  path: \"/var/lib/" + word(rng) + "/" + word(rng) + "\"\n";
    out += "  label: '" + word(rng) + " " + word(rng) + "'\n";
    out += "  ratio: " + std::to_string(rng.next(1000)) + "." + std::to_string(rng.next(100)) + "\n";
    out += "  tags: [" + word(rng) + ", " + word(rng) + ", " + word(rng) + "]\n";
    out += "  limits: {cpu: " + std::to_string(rng.next(16)) + ", memory: " + std::to_string(rng.next(64)) +
           "Gi}\n";
    out += "  hosts:\n";
    for (std::uint32_t i = 0, n = 2 + rng.next(3); i < n; ++i) {
      out += "    - host: " + word(rng) + std::to_string(i) + ".example.com\n";
      out += "      weight: " + std::to_string(rng.next(100)) + "\n";
    }
    out += "  description: |\n";
    for (std::uint32_t i = 0, n = 1 + rng.next(3); i < n; ++i) {
      out += "    The " + word(rng) + " uses the " + word(rng) + " for " + word(rng) + ".\n";
    }
    out += "  options:\n";
    out += "    " + word(rng) + ": " + word(rng) + "\n";
    out += "    " + word(rng) + "_mode: plain text value with several words\n";
  }
  return out;
}

template <typename F>
double best_seconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

// Reads every token through the window, as the decoder does.
std::size_t stream_scan(const PaddedText& padded) {
  quendrile::TokenStream stream(padded.view());
  std::size_t count = 0;
  std::uint32_t next = 0;
  while (!stream.ended() || next < stream.base() + stream.window().size()) {
    std::uint32_t end = stream.base() + static_cast<std::uint32_t>(stream.window().size());
    count += end - next;
    next = end;
    if (stream.ended()) break;
    if (!stream.advance(next)) {
      std::fprintf(stderr, "scan failed: %s\n", stream.error()->message.c_str());
      std::exit(1);
    }
  }
  return count;
}

std::size_t libyaml_scan(const std::string& text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::size_t count = 0;
  for (;;) {
    yaml_token_t token;
    if (!yaml_parser_scan(&parser, &token)) {
      std::fprintf(stderr, "libyaml failed: %s\n", parser.problem);
      std::exit(1);
    }
    bool end = token.type == YAML_STREAM_END_TOKEN;
    yaml_token_delete(&token);
    ++count;
    if (end) break;
  }
  yaml_parser_delete(&parser);
  return count;
}

void run(std::size_t size) {
  std::string text = generate_config(size);
  PaddedText padded(text);
  double mb = static_cast<double>(text.size()) / 1e6;

  std::size_t ours_tokens = 0, token_bytes = 0;
  // Enough runs that the best one is not a lucky or unlucky outlier on a
  // busy machine: about 200 MB of text for ours, 40 MB for libyaml.
  auto runs = [&](double total_mb, int at_least) { return std::max(at_least, static_cast<int>(total_mb / mb)); };
  double ours = best_seconds(runs(200, 7), [&] {
    auto list = quendrile::scan_tokens(padded.view());
    if (!list) {
      std::fprintf(stderr, "scan failed: %s\n", list.error().message.c_str());
      std::exit(1);
    }
    ours_tokens = list->tokens.size();
    token_bytes = list->tokens.capacity() * sizeof(quendrile::Token) + list->owned_text.capacity();
  });
  std::size_t streamed_tokens = 0;
  double streamed = best_seconds(runs(200, 7), [&] { streamed_tokens = stream_scan(padded); });
  if (streamed_tokens != ours_tokens) {
    std::fprintf(stderr, "the window gave %zu tokens, the whole list %zu\n", streamed_tokens, ours_tokens);
    std::exit(1);
  }
  std::size_t theirs_tokens = 0;
  double theirs = best_seconds(runs(40, 3), [&] { theirs_tokens = libyaml_scan(text); });

  std::printf("%-8.2f %-10zu %-10.0f %-8.2f %-12.2f %-10.0f %-8.2f %-10.0f %-10zu\n", mb, ours_tokens, mb / ours,
              theirs / ours, static_cast<double>(token_bytes) / static_cast<double>(text.size()), mb / streamed,
              theirs / streamed, mb / theirs, theirs_tokens);
}

}  // namespace

int main() {
  std::printf("%-8s %-10s %-10s %-8s %-12s %-10s %-8s %-10s %-10s\n", "MB", "tokens", "list MB/s", "ratio",
              "list B/byte", "window", "ratio", "libyaml", "libyaml tok");
  for (std::size_t size : {1'000'000, 4'000'000, 16'000'000, 100'000'000}) run(size);
}
