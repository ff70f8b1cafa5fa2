// Throughput of the package decoder in decoded bytes per second, next to
// memcpy of the same output size in the same run. The figures that matter
// are the walk the updater runs: the package walked piece by piece, the
// visitor taking each piece and writing it into a sink that discards it (the
// updater writes it to a file). Each path of the decoder alone (wide and
// portable), the whole-entry decoder (the makers' tool) and the encoder are
// timed beside it. Each on literal-only content (no two neighbouring words
// equal) and run-heavy content (long runs of equal words between short
// literal stretches). At the end the piecewise figures are printed as
// fractions of memcpy's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "package/package_walker.h"
#include "package/word_run_codec.h"
#include "package/word_run_decode_paths.h"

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

// A legacy package whose groups name nothing and whose main executable is
// the content: the walk decodes the content as the updater decodes any entry.
std::string PackageOf(const std::string& content) {
  std::string package;
  for (int group = 0; group < 3; ++group) AppendEncodedEntry("*****", &package);
  AppendEncodedEntry(content, &package);
  return package;
}

// The updater's visitor without its file: every piece is taken and dropped.
class DiscardingSink : public PackageVisitor {
 public:
  bool TakesPieces() const override { return true; }
  bool AddContent(std::string_view piece) override {
    benchmark::DoNotOptimize(piece.data());
    taken += piece.size();
    return true;
  }
  void OnEntry(const PackageEntry&) override {}
  uint64_t taken = 0;
};

void WalkInPieces(benchmark::State& state, const std::string& content) {
  const std::string package = PackageOf(content);
  DiscardingSink sink;
  for (auto _ : state) {
    std::vector<std::string> help{"help.txt"}, samples{"samples.txt"}, images{"images.txt"};
    sink.taken = 0;
    const PackageWalkResult result = WalkPackage(package, true, GroupListRefs{help, samples, images}, sink);
    if (result.status != PackageWalkStatus::kComplete) state.SkipWithError("the walk did not complete");
    benchmark::ClobberMemory();
  }
  if (sink.taken != content.size() + 3 * 5) state.SkipWithError("the walk took another number of bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

// The same pieces on one path of the decoder alone, without the walk: the
// wide one (AVX2), and the portable one, as a processor without AVX2
// decodes them. The portable benchmarks' names say which lanes they have:
// 16-byte vectors where the build has SSE2 (x86_64), else plain 8-byte words
// (the i686 build, and package_codec_bench_plain_words, which is built
// without the macro).
void PiecesOn(benchmark::State& state, WordRunDecodePath path, const std::string& content) {
  if (!WordRunDecodePathRuns(path)) {
    state.SkipWithError("this processor or system does not run the path");
    return;
  }
  const std::string encoded = Encoded(content);
  const auto sizeField = static_cast<int32_t>(encoded.size());
  uint64_t taken = 0;
  for (auto _ : state) {
    taken = 0;
    size_t position = 0;
    DecodeEntryDataInPiecesOn(path, encoded, &position, sizeField, kPackagePieceBytes, [&](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      taken += piece.size();
      return true;
    });
    benchmark::ClobberMemory();
  }
  if (taken != content.size()) state.SkipWithError("the decoder gave another number of bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

void DecodeWhole(benchmark::State& state, const std::string& content) {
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

void BM_WalkPiecesLiteral(benchmark::State& state) { WalkInPieces(state, LiteralContent()); }
void BM_WalkPiecesRunHeavy(benchmark::State& state) { WalkInPieces(state, RunHeavyContent()); }
void BM_PortablePiecesLiteral(benchmark::State& state) {
  PiecesOn(state, WordRunDecodePath::kPortable, LiteralContent());
}
void BM_PortablePiecesRunHeavy(benchmark::State& state) {
  PiecesOn(state, WordRunDecodePath::kPortable, RunHeavyContent());
}
void BM_WidePiecesLiteral(benchmark::State& state) { PiecesOn(state, WordRunDecodePath::kWide, LiteralContent()); }
void BM_WidePiecesRunHeavy(benchmark::State& state) { PiecesOn(state, WordRunDecodePath::kWide, RunHeavyContent()); }
void BM_DecodeWholeLiteral(benchmark::State& state) { DecodeWhole(state, LiteralContent()); }
void BM_DecodeWholeRunHeavy(benchmark::State& state) { DecodeWhole(state, RunHeavyContent()); }
void BM_EncodeLiteral(benchmark::State& state) { Encode(state, LiteralContent()); }
void BM_EncodeRunHeavy(benchmark::State& state) { Encode(state, RunHeavyContent()); }

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_WalkPiecesLiteral);
BENCHMARK(BM_WalkPiecesRunHeavy);
#if defined(__SSE2__)
constexpr const char* kPortableName = "BM_Portable";
#else
constexpr const char* kPortableName = "BM_PlainWords";
#endif
BENCHMARK(BM_PortablePiecesLiteral)->Name(std::string(kPortableName) + "PiecesLiteral");
BENCHMARK(BM_PortablePiecesRunHeavy)->Name(std::string(kPortableName) + "PiecesRunHeavy");
BENCHMARK(BM_WidePiecesLiteral);
BENCHMARK(BM_WidePiecesRunHeavy);
BENCHMARK(BM_DecodeWholeLiteral);
BENCHMARK(BM_DecodeWholeRunHeavy);
BENCHMARK(BM_EncodeLiteral);
BENCHMARK(BM_EncodeRunHeavy);

// The console report, then each decoder's throughput as a fraction of
// memcpy's in this run (medians where the run repeats).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool repeated = run.repetitions > 1;
      if (repeated && run.aggregate_name != "median") continue;
      if (run.error_occurred) continue;
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) rates_[run.run_name.function_name] = found->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto memcpy = rates_.find("BM_Memcpy");
    if (memcpy == rates_.end() || memcpy->second <= 0) return;
    std::cout << "\nthroughput as a fraction of memcpy (" << memcpy->second / 1e9 << " GB/s):\n";
    for (const auto& [name, rate] : rates_) {
      if (name.find("Decode") != std::string::npos || name.find("Pieces") != std::string::npos) {
        std::cout << "  " << name << ": " << rate / memcpy->second << "\n";
      }
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
