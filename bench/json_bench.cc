// Throughput of the JSON writer on 64 MiB messages: each escaper (the scalar reference and
// the block walk of each instruction set this processor has) sizing and writing a string
// into memory already in use, the whole body built in the text's own buffer as hookcast
// builds it, and next to them a plain copy of the same bytes. Rates are of wall time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/escapers.h"
#include "json_scalar.h"
#include "slack/body.h"
#include "slack/payload.h"

namespace {

constexpr std::size_t kSize = std::size_t{64} << 20;

// Prose-like ASCII in lines of about 70 characters, so that a line feed is escaped now
// and then.
std::string asciiText() {
  constexpr std::string_view kLine =
      "The deploy of build 4711 finished at 12:00 UTC; all 42 checks passed.\n";
  std::string s;
  s.reserve(kSize + kLine.size());
  while (s.size() < kSize)
    s.append(kLine);
  s.resize(kSize);
  return s;
}

// Two-, three- and four-byte characters in an order that does not repeat, cut at a
// character boundary.
std::string multibyteText() {
  constexpr std::string_view kChars[] = {"é", "ж", "ש", "€", "中", "日", "한", "😀", "𝄞", "🚀"};
  std::string s;
  s.reserve(kSize + 4);
  std::uint32_t state = 12345;
  while (s.size() < kSize) {
    state = state * 1664525 + 1013904223;
    s.append(kChars[(state >> 16) % std::size(kChars)]);
  }
  while (s.size() > kSize)
    s.pop_back();
  while ((static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
    s.pop_back();
  s.pop_back();
  return s;
}

// Markup full of escapes: quotes, angle brackets, ampersands, tabs and line feeds.
std::string escapesText() {
  constexpr std::string_view kLine = "<a href=\"x\">&amp;</a>\t\"q\" \\ <b>&lt;</b>\n";
  std::string s;
  s.reserve(kSize + kLine.size());
  while (s.size() < kSize)
    s.append(kLine);
  s.resize(kSize);
  return s;
}

const std::string& text(int which) {
  static const std::string ascii = asciiText();
  static const std::string multibyte = multibyteText();
  static const std::string escapes = escapesText();
  return which == 0 ? ascii : which == 1 ? multibyte : escapes;
}

constexpr const char* kTexts[] = {"ascii", "multibyte", "escapes"};

// Sizing and writing by one escaper, into a buffer whose pages are in use already.
void escape(benchmark::State& state, const json::escaper* e, int which) {
  const std::string& s = text(which);
  bool plain;
  std::string out(e->measure(s, &plain), '\0');
  for (auto _ : state) {
    const std::size_t size = e->measure(s, &plain);
    e->write(out.data() + size, s, plain);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

// The body of a text-only payload built in the text's buffer, with the room that reading
// a regular file leaves; copying the text in is not timed.
void inPlace(benchmark::State& state, int which) {
  const std::string& s = text(which);
  std::string buffer;
  buffer.reserve(s.size() + s.size() / 16 + (std::size_t{1} << 16));
  for (auto _ : state) {
    state.PauseTiming();
    buffer.assign(s);
    slack::payload p{std::move(buffer), {}};
    state.ResumeTiming();
    auto body = slack::WriteJSON(std::move(p));
    benchmark::DoNotOptimize(body.data());
    state.PauseTiming();
    buffer = std::move(body);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void copy(benchmark::State& state, int which) {
  const std::string& s = text(which);
  std::string out(s.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), s.data(), s.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

const bool registered = [] {
  for (int which = 0; which < 3; ++which) {
    const std::string suffix = std::string("/") + kTexts[which];
    benchmark::RegisterBenchmark(("memcpy" + suffix).c_str(), copy, which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("escape/scalar" + suffix).c_str(), escape, &fuzz::ScalarEscaper(),
                                 which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const json::escaper* e : json::BlockEscapers()) {
      benchmark::RegisterBenchmark(("escape/" + std::string(e->name) + suffix).c_str(), escape, e,
                                   which)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark(
        ("WriteJSON_in_place/" + std::string(json::ChosenEscaper().name) + suffix).c_str(), inPlace,
        which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
