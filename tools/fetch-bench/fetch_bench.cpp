// Measures the updater's own download path: the Update command runs as the
// program runs it (start-up from the registry, version check, download of
// the package), against the update server on port 80 of the update host.
// The measurement ends where the installation would begin; the package is
// not installed. Prints one line:
//   bytes=<package size> seconds=<connect to hand-over> peak_rss_kib=<peak>
//   start_rss_kib=<resident size before the Update command>
// With --install the update goes on to its end (decode into TEMP, replace the
// files, record the version; pauses take no time) and the line ends with
//   whole_peak_rss_kib=<peak of the whole update> installed=<1 when it completed>
// and, in either case,
//   start_anon_kib=<anonymous resident size before the Update command>
//   peak_anon_kib=<its peak, sampled, up to the end of the measurement>
// The peak resident size (the kernel's high-water mark) counts pages of
// files the process maps as well as its own; the anonymous resident size
// (RssAnon: heap, stacks, private copies) counts only what the process holds
// of its own, which no file gives back. A thread samples it every
// millisecond, and the file and socket calls sample it as they happen.
//
// Usage: qm-fetch-bench [--legacy] [--unsigned] [--install <folder>]
//   --unsigned  as an updater built without a key: no statement is checked and
//               no digest made, for the cost of checking against the download
//   --install   the folder that plays drive C:, holding C:\Temp and the
//               installation C:\Durvane (both made when missing)
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "config/update_key.h"
#include "null_front_end.h"
#include "context/update_context.h"
#include "fake_windows/host_paths.h"
#include "fake_windows/memory_registry.h"
#include "fake_windows/system_ops.h"
#include "platform/files.h"
#include "platform/socket_ops.h"
#include "shell/update_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Measurement {
  SocketOps realSockets{};
  FileOps realFiles{};
  Clock::time_point lastConnect{};
  Clock::time_point handOver{};
  size_t packageBytes = 0;
  long peakRssKib = 0;
  bool handedOver = false;
  bool wholeUpdate = false;  // --install: the installation goes on
  const UpdateContext* context = nullptr;
};
Measurement measurement;

// Ends the Update command at the hand-over; not an error of the program.
struct HandOver {};

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// RssAnon of /proc/self/status; 0 when it cannot be read.
long CurrentAnonKib() {
  long kib = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "RssAnon: %ld", &kib) == 1) break;
    std::fclose(status);
  }
  return kib;
}

std::atomic<long> peakAnonKib{0};
std::atomic<bool> sampling{false};

void SampleAnon() {
  const long now = CurrentAnonKib();
  long peak = peakAnonKib.load();
  while (now > peak && !peakAnonKib.compare_exchange_weak(peak, now)) {
  }
}

long CurrentRssKib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The download's connection is the last one before the hand-over; the
// outcome report connects after it.
int SampledReceive(SocketHandle* socket, char* buffer, size_t size, std::string* error) {
  const int got = measurement.realSockets.receive(socket, buffer, size, error);
  SampleAnon();
  return got;
}

bool SampledAppend(HeldFile* file, const void* data, size_t size) {
  const bool ok = measurement.realFiles.appendToFile(file, data, size);
  SampleAnon();
  return ok;
}

SocketHandle* TimedConnect(uint32_t address, uint16_t port, std::string* error) {
  if (!measurement.handedOver) measurement.lastConnect = Clock::now();
  return measurement.realSockets.connect(address, port, error);
}

// The installation's first step asks for the current folder: the download
// has handed the package over.
std::string StopAtHandOver() {
  const UpdateContext& context = *measurement.context;
  if (context.Package && context.release.UpdateDue && !measurement.handedOver) {
    measurement.handOver = Clock::now();
    measurement.handedOver = true;
    measurement.packageBytes = context.Package->Size();
    measurement.peakRssKib = PeakRssKib();
    SampleAnon();
    if (!measurement.wholeUpdate) throw HandOver{};
  }
  return measurement.realFiles.getCurrentDir();
}

constexpr char kRegistry[] =
    "REGEDIT4\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n"
    "\"InstallDir\"=\"C:\\\\Durvane\"\r\n\"ID\"=\"BENCH\"\r\n\"Version\"=\"1.00\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
    "\"ProxyEnable\"=dword:00000000\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n";

}  // namespace

int main(int argc, char** argv) {
  bool legacy = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--legacy") == 0) {
      legacy = true;
    } else if (std::strcmp(argv[i], "--unsigned") == 0) {
      CurrentUpdateKey().required = false;
    } else if (std::strcmp(argv[i], "--install") == 0 && i + 1 < argc) {
      const std::filesystem::path drive = argv[++i];
      for (const char* folder : {"Temp", "Durvane/help", "Durvane/samples", "Durvane/images"})
        std::filesystem::create_directories(drive / folder);
      fake_windows::SetDriveRoot('C', drive.string());
      fake_windows::SetEnvOverride("TEMP", "C:\\Temp");
      measurement.wholeUpdate = true;
    } else {
      std::fprintf(stderr, "usage: qm-fetch-bench [--legacy] [--unsigned] [--install <folder>]\n");
      return 2;
    }
  }
  std::string error;
  std::string registry = std::string(kRegistry) + "\"ProductName\"=\"" +
                         (legacy ? "Microsoft Windows XP" : "Windows 10 Pro") + "\"\r\n";
  if (!fake_windows::TheMemoryRegistry().LoadRegText(registry, &error)) {
    std::fprintf(stderr, "registry: %s\n", error.c_str());
    return 2;
  }
  measurement.realSockets = Sockets();
  Sockets().connect = TimedConnect;
  Sockets().receive = SampledReceive;
  measurement.realFiles = Files();
  Files().getCurrentDir = StopAtHandOver;
  Files().appendToFile = SampledAppend;

  // The engine alone, with no window: what the download costs is the
  // download's own.
  UpdateContext context;
  NullFrontEnd frontEnd;
  UpdateEngine engine(context, frontEnd);
  measurement.context = &context;
  try {
    engine.ReadInstallDirAtEntry();
    engine.Discover();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "start-up failed: %s\n", failure.what());
    return 2;
  }
  const long startRss = CurrentRssKib();
  // The sampler runs before the figure at rest is read: its own stack is
  // in both.
  sampling = true;
  std::thread sampler([] {
    while (sampling) {
      SampleAnon();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const long startAnon = CurrentAnonKib();
  peakAnonKib = startAnon;
  try {
    engine.Update();
  } catch (const HandOver&) {
  }
  SampleAnon();
  sampling = false;
  sampler.join();
  if (!measurement.handedOver) {
    std::fprintf(stderr, "no package was handed over (update due: %d): %s\n", context.release.UpdateDue ? 1 : 0, frontEnd.lastText.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(measurement.handOver - measurement.lastConnect).count();
  std::printf("bytes=%zu seconds=%.6f peak_rss_kib=%ld start_rss_kib=%ld", measurement.packageBytes, seconds,
              measurement.peakRssKib, startRss);
  if (measurement.wholeUpdate)
    std::printf(" whole_peak_rss_kib=%ld installed=%d", PeakRssKib(), context.UpdateDone ? 1 : 0);
  std::printf(" start_anon_kib=%ld peak_anon_kib=%ld\n", startAnon, peakAnonKib.load());
  return 0;
}
