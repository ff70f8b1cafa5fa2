// Throughput of the word run codec in memory, in decoded bytes per second,
// next to memcpy of the same output size in the same run: decoding and
// encoding literal-only data (no two neighbouring words equal) and run-heavy
// data (long runs of equal words between short literal stretches).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "package/word_run_codec.h"

namespace {

constexpr size_t kContentBytes = 4 << 20;

std::string LiteralContent() {
  std::mt19937 random(1);
  std::string content(kContentBytes, '\0');
  uint32_t previous = 0;
  for (size_t at = 0; at < content.size(); at += 4) {
    uint32_t word;
    do word = static_cast<uint32_t>(random());
    while (word == previous);
    std::memcpy(content.data() + at, &word, 4);
    previous = word;
  }
  return content;
}

std::string RunHeavyContent() {
  std::mt19937 random(2);
  std::string content;
  while (content.size() < kContentBytes) {
    const uint32_t word = random() % 4 == 0 ? 0 : static_cast<uint32_t>(random());
    const size_t copies = 16 + random() % 600;
    for (size_t i = 0; i < copies; ++i) content.append(reinterpret_cast<const char*>(&word), 4);
    for (size_t i = random() % 8; i > 0; --i) {
      const auto literal = static_cast<uint32_t>(random());
      content.append(reinterpret_cast<const char*>(&literal), 4);
    }
  }
  content.resize(kContentBytes);
  return content;
}

std::string Encoded(const std::string& content) {
  std::string entry;
  AppendEncodedEntry(content, &entry);
  return entry.substr(4);
}

void Decode(benchmark::State& state, const std::string& content) {
  const std::string encoded = Encoded(content);
  const auto sizeField = static_cast<int32_t>(encoded.size());
  std::string output;
  for (auto _ : state) {
    output.clear();
    size_t position = 0;
    DecodeEntryData(encoded, &position, sizeField, &output);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  if (output != content) state.SkipWithError("decoded bytes differ from the content");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
  state.counters["encoded_ratio"] = static_cast<double>(encoded.size()) / content.size();
}

void Encode(benchmark::State& state, const std::string& content) {
  std::string encoded;
  for (auto _ : state) {
    encoded.clear();
    EncodeEntryData(content, &encoded);
    benchmark::DoNotOptimize(encoded.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

// The yardstick: copying the same number of output bytes.
void BM_Memcpy(benchmark::State& state) {
  const std::string source = LiteralContent();
  std::vector<char> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void BM_DecodeLiteral(benchmark::State& state) { Decode(state, LiteralContent()); }
void BM_DecodeRunHeavy(benchmark::State& state) { Decode(state, RunHeavyContent()); }
void BM_EncodeLiteral(benchmark::State& state) { Encode(state, LiteralContent()); }
void BM_EncodeRunHeavy(benchmark::State& state) { Encode(state, RunHeavyContent()); }

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_DecodeLiteral);
BENCHMARK(BM_DecodeRunHeavy);
BENCHMARK(BM_EncodeLiteral);
BENCHMARK(BM_EncodeRunHeavy);

}  // namespace

BENCHMARK_MAIN();
