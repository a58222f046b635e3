// The header scan of a 1000-card header against a plain read of the same
// bytes in the same run; "ratio" is scan time over read time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fits/fits_reader.h"
#include "fits/header_scan.h"
#include "fits/headless_display.h"
#include "support/fits_bytes.h"

namespace {

using vv::test::card;

// 999 cards of a DSS-like header, END, padded to the block.
std::string thousandCardHeader() {
  const char* kinds[] = {
      "AMDX3   = -1.3732674154580E+02 /                                                ",
      "PLTDECSN= '+                 ' /Plate center Dec                                ",
      "TELESCOP= 'Palomar 48-inch Schmidt'/Telescope where plate taken                 ",
      "COMMENT   Plate solution of the cut-out                                         ",
      "CD1_1   = -4.7181347934852E-04 /                                                ",
      "DATAMIN =                    0 /                                                ",
      "HISTORY   written by the extraction                                             ",
      "UT      = '05:36:00.00       ' /UT time of observation                          ",
  };
  std::string bytes;
  for (int i = 0; i < 999; ++i) bytes += card(kinds[i % 8]);
  bytes += card("END");
  bytes.append((2880 - bytes.size() % 2880) % 2880, ' ');
  return bytes;
}

struct HeaderFile {
  HeaderFile() {
    path =
        (std::filesystem::temp_directory_path() / ("vv-bench-header-" + std::to_string(getpid())))
            .string();
    const std::string bytes = thousandCardHeader();
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    size = bytes.size();
  }
  ~HeaderFile() { std::remove(path.c_str()); }
  std::string path;
  std::size_t size = 0;
};

std::size_t plainRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  static char buffer[16384];
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    total += static_cast<std::size_t>(got);
  ::close(fd);
  return total;
}

void BM_ScanThousandCards(benchmark::State& state) {
  const HeaderFile file;
  vv::SimpleControls controls;
  vv::FitsState fits;
  using Clock = std::chrono::steady_clock;
  Clock::duration scanTime{}, readTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(plainRead(file.path));
    const auto t1 = Clock::now();
    auto reader = vv::FitsReader::open(file.path);
    const auto result = vv::ScanFitsHeader(*reader, fits, controls);
    benchmark::DoNotOptimize(result);
    const auto t2 = Clock::now();
    if (!result) state.SkipWithError("the header did not scan");
    readTime += t1 - t0;
    scanTime += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["scan_us"] = std::chrono::duration<double, std::micro>(scanTime).count() / n;
  state.counters["read_us"] = std::chrono::duration<double, std::micro>(readTime).count() / n;
  state.counters["ratio"] =
      static_cast<double>(scanTime.count()) / static_cast<double>(readTime.count());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size));
}
BENCHMARK(BM_ScanThousandCards);

}  // namespace

BENCHMARK_MAIN();
