// Throughput of the JSON body writer on large messages, next to a plain copy of the
// same bytes into memory already in use and into a new string.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "slack/json.h"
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

void writeJSON(benchmark::State& state, const std::string& text) {
  const slack::payload p{text, {}};
  for (auto _ : state) {
    auto body = slack::WriteJSON(p);
    benchmark::DoNotOptimize(body.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void copy(benchmark::State& state, const std::string& text) {
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A copy into a string of its own: what any writer that returns a new 64 MiB string pays
// for the allocation and the first touch of its pages.
void copyToNewString(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::string out(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

const std::string& ascii() {
  static const std::string s = asciiText();
  return s;
}

const std::string& multibyte() {
  static const std::string s = multibyteText();
  return s;
}

void BM_WriteJSONAscii(benchmark::State& state) {
  writeJSON(state, ascii());
}
void BM_MemcpyAscii(benchmark::State& state) {
  copy(state, ascii());
}
void BM_NewStringAscii(benchmark::State& state) {
  copyToNewString(state, ascii());
}
void BM_WriteJSONMultibyte(benchmark::State& state) {
  writeJSON(state, multibyte());
}
void BM_MemcpyMultibyte(benchmark::State& state) {
  copy(state, multibyte());
}

BENCHMARK(BM_WriteJSONAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewStringAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJSONMultibyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyMultibyte)->Unit(benchmark::kMillisecond);

}  // namespace
