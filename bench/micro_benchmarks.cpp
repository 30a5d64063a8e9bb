// Micro-benchmarks of the hot paths: the number-field conversion, the line
// reader (line by line, and the exclusion check), and the bulletin writer,
// so that a change that slows one shows up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bulletin/bulletin_writer.h"
#include "fileio/number_field.h"
#include "fileio/text_line_reader.h"
#include "platform/platform.h"

namespace mossbell {
namespace {

// A file of `lines` CR LF lines of 18 bytes, in a temporary directory.
std::string listFile(int lines) {
  std::string path = (std::filesystem::temp_directory_path() / "mossbell-bench-list").string();
  std::ofstream out(path, std::ios::binary);
  char line[32];
  for (int i = 0; i < lines; ++i) {
    int n = std::snprintf(line, sizeof line, "SOMEONE ELSE %05d\r\n", i % 100000);
    out.write(line, n);
  }
  return path;
}

void BM_convertNumberField(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* field : {"9", "15", "-1", "&HF", "7.5", "1E2"}) {
      benchmark::DoNotOptimize(convertNumberField(field));
    }
  }
}
BENCHMARK(BM_convertNumberField);

void BM_readLines(benchmark::State& state) {
  std::string path = listFile(100000);
  auto files = platform::makeFileSystem();
  for (auto _ : state) {
    TextLineReader reader(*files, path);
    Text line;
    do {
      reader.readLineInto(line);
    } while (!reader.atEnd());
    reader.close();
  }
  state.SetBytesProcessed(state.iterations() * 2000000);
}
BENCHMARK(BM_readLines);

void BM_holdsLine(benchmark::State& state) {
  std::string path = listFile(100000);
  auto files = platform::makeFileSystem();
  for (auto _ : state) {
    TextLineReader reader(*files, path);
    benchmark::DoNotOptimize(reader.holdsLine("JOHN DOE"));
    reader.close();
  }
  state.SetBytesProcessed(state.iterations() * 2000000);
}
BENCHMARK(BM_holdsLine);

void BM_writeBulletin(benchmark::State& state) {
  auto files = platform::makeFileSystem();
  BulletinSettings settings;
  settings.titleText = std::string(55, 'T');
  settings.bulletinBase =
      (std::filesystem::temp_directory_path() / "mossbell-bench-bulletin").string();
  CallerHistory history;
  for (CallerEntry& entry : history.entries) entry = {"A CALLER", "Hometown  ", "12:00"};
  ColourTable colours;
  for (auto _ : state) {
    LateClose late;
    writeBulletin(*files, settings, history, colours, late);
  }
}
BENCHMARK(BM_writeBulletin);

}  // namespace
}  // namespace mossbell

BENCHMARK_MAIN();
