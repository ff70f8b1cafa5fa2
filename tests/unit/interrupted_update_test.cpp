// Whatever moment an update is stopped at, the installation ends up entirely
// as before or entirely as after it, files and registry alike, once the
// updater has started again.
//
// Each run installs a whole update in a child process and stops it at its
// Nth file or registry operation, for every N the update has:
//   - killed: the child ends at once, no clean-up of any kind runs;
//   - disk full: from the Nth writing operation on, every write fails, and
//     the child runs on to its own end.
// Then the updater starts again on the same files and registry, and the
// installation folder (every file, its bytes and its read-only state) and
// the whole registry are compared with those of an update that was never
// stopped and of one stopped before it began. The registry lives in the
// process's memory in this build, so the child saves it to a file after every
// change, as the real one is on the disk.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "platform/app.h"
#include "platform/files.h"
#include "platform/posix/backend_reset.h"
#include "platform/posix/memory_registry.h"
#include "platform/registry_ops.h"
#include "unit/install_fixture.h"

namespace {

namespace fs = std::filesystem;

enum class Stop { Killed, DiskFull };

// The installation folder and the registry, as compared between runs.
struct MachineState {
  std::map<std::string, std::string> files;  // relative path -> bytes, "(read-only)" appended
  std::string registry;
  bool operator==(const MachineState&) const = default;
};

// How a state differs from another, file by file and in the registry.
std::string Differences(const MachineState& state, const MachineState& other) {
  std::string text;
  std::map<std::string, std::string> all = state.files;
  all.insert(other.files.begin(), other.files.end());
  for (const auto& [name, _] : all) {
    auto a = state.files.find(name), b = other.files.find(name);
    if (a == state.files.end()) text += "  missing " + name + "\n";
    else if (b == other.files.end()) text += "  extra " + name + "\n";
    else if (a->second != b->second) text += "  differs " + name + " (" + a->second.substr(0, 40) + ")\n";
  }
  if (state.registry != other.registry) {
    // The first line that differs, with the one it should be.
    size_t at = 0;
    while (at < state.registry.size() && at < other.registry.size() && state.registry[at] == other.registry[at]) ++at;
    const size_t line = state.registry.rfind('\n', at) + 1;
    text += "  the registry differs at: " + state.registry.substr(line, state.registry.find('\n', at) - line) +
            " / " + other.registry.substr(line, other.registry.find('\n', at) - line) + "\n";
  }
  return text;
}

// What the child counts and where it stops; one child, one run.
struct StopPlan {
  Stop stop = Stop::Killed;
  long at = 0;  // the operation that stops the run (1-based); 0: never
  long seen = 0;
  bool diskFull = false;
  std::string registryFile;
  std::string countFile;
  FileOps files{};
  RegistryOps registry{};
};

StopPlan& Plan() {
  static StopPlan plan;
  return plan;
}

void SaveRegistry() { posix::TheMemoryRegistry().SaveRegFile(Plan().registryFile); }

// Counts one operation; a killed run ends here, before it happens.
void Operation(bool writes) {
  StopPlan& plan = Plan();
  if (plan.stop == Stop::Killed) {
    if (++plan.seen == plan.at) _exit(0);
  } else if (writes && ++plan.seen == plan.at) {
    plan.diskFull = true;
  }
}

bool Full() { return Plan().diskFull; }

void InstallCountingOps() {
  StopPlan& plan = Plan();
  plan.files = Files();
  plan.registry = Registry();
  FileOps& f = Files();
  f.deleteFile = [](const std::string& a) {
    Operation(false);
    return Plan().files.deleteFile(a);
  };
  f.fileExists = [](const std::string& a) {
    Operation(false);
    return Plan().files.fileExists(a);
  };
  f.setAttributes = [](const std::string& a, uint32_t b) {
    Operation(false);
    return Plan().files.setAttributes(a, b);
  };
  f.getCurrentDir = [] {
    Operation(false);
    return Plan().files.getCurrentDir();
  };
  f.setCurrentDir = [](const std::string& a) {
    Operation(false);
    return Plan().files.setCurrentDir(a);
  };
  f.writeWholeFile = [](const std::string& a, std::string_view b) {
    Operation(true);
    return !Full() && Plan().files.writeWholeFile(a, b);
  };
  f.readWholeFile = [](const std::string& a, std::string* b) {
    Operation(false);
    return Plan().files.readWholeFile(a, b);
  };
  f.writeDurably = [](const std::string& a, std::string_view b) {
    Operation(true);
    return !Full() && Plan().files.writeDurably(a, b);
  };
  f.readPart = [](const std::string& a, uint64_t b, size_t c, std::string* d) {
    Operation(false);
    return Plan().files.readPart(a, b, c, d);
  };
  f.fileSize = [](const std::string& a, uint64_t* b) {
    Operation(false);
    return Plan().files.fileSize(a, b);
  };
  f.folderExists = [](const std::string& a) {
    Operation(false);
    return Plan().files.folderExists(a);
  };
  f.createFolder = [](const std::string& a) {
    Operation(true);
    return !Full() && Plan().files.createFolder(a);
  };
  f.freeBytes = [](const std::string& a, uint64_t* b) {
    Operation(false);
    return Plan().files.freeBytes(a, b);
  };
  f.moveNoReplace = [](const std::string& a, const std::string& b) {
    Operation(false);  // a rename takes no room
    return Plan().files.moveNoReplace(a, b);
  };
  f.createForWriting = [](const std::string& a) -> HeldFile* {
    Operation(true);
    return Full() ? nullptr : Plan().files.createForWriting(a);
  };
  f.createNew = [](const std::string& a) -> HeldFile* {
    Operation(true);
    return Full() ? nullptr : Plan().files.createNew(a);
  };
  f.appendToFile = [](HeldFile* file, const void* data, size_t size) {
    Operation(true);
    return !Full() && Plan().files.appendToFile(file, data, size);
  };
  f.readFromFile = [](HeldFile* file, uint64_t offset, size_t size, std::string* data) {
    Operation(false);
    return Plan().files.readFromFile(file, offset, size, data);
  };
  f.truncateFile = [](HeldFile* file) {
    Operation(false);
    return Plan().files.truncateFile(file);
  };
  f.closeFile = [](HeldFile* file) {
    Operation(false);
    return Plan().files.closeFile(file);
  };
  RegistryOps& r = Registry();
  r.open = [](RegRoot root, const std::string& path, RegAccess access, bool create) {
    Operation(create);
    RegKey* key = create && Full() ? Plan().registry.open(root, path, access, false)
                                   : Plan().registry.open(root, path, access, create);
    if (create) SaveRegistry();
    return key;
  };
  r.close = [](RegKey* key) {
    Operation(false);
    Plan().registry.close(key);
  };
  r.query = [](RegKey* key, const std::string& name, RegValue* out) {
    Operation(false);
    return Plan().registry.query(key, name, out);
  };
  r.set = [](RegKey* key, const std::string& name, const RegValue& value) {
    Operation(true);
    const bool ok = !Full() && Plan().registry.set(key, name, value);
    SaveRegistry();
    return ok;
  };
}

class InterruptedUpdate : public InstallTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Legacy() const { return GetParam(); }

  // The installation before the update: an old main executable, a read-only
  // help file from an earlier update, a sample, and on a later system an old
  // companion updater and a preloader that stays.
  void PutInstallation() {
    fs::remove_all(Host("Durvane"));
    fs::remove_all(Host("Temp"));
    fs::create_directories(Host("Temp"));
    for (const char* folder : {"Durvane/help", "Durvane/samples", "Durvane/images"}) fs::create_directories(Host(folder));
    Put("Durvane/durvane.exe", "old main");
    Put("Durvane/help/a.htm", "old help");
    MakeReadOnly("Durvane/help/a.htm");
    Put("Durvane/samples/s.dat", "old sample");
    Put("Durvane/samples/mine.dat", "the user's own, never touched");
    if (!Legacy()) {
      Put("Durvane/durupdate.exe", "old companion");
      Put("Durvane/durPre.exe", "kept preloader");
    }
  }

  MachineState State() {
    MachineState state;
    for (const auto& item : fs::recursive_directory_iterator(Host("Durvane"))) {
      if (!item.is_regular_file()) continue;
      const std::string name = fs::relative(item.path(), Host("Durvane")).string();
      state.files[name] = PosixTempFolder::ReadHostFile(item.path()) + (ReadOnly("Durvane/" + name) ? " (read-only)" : "");
    }
    state.registry = registry().SaveRegText();
    return state;
  }

  // One update stopped as planned (at = 0: not stopped), then the updater
  // started again; the state after that start, and how many operations the
  // stopped run counted.
  MachineState RunStoppedThenStartAgain(Stop stop, long at, long* counted = nullptr) {
    EndUpdater();
    posix::ResetPosixBackend();
    posix::SetDriveRoot('C', root.Path());
    posix::SetEnvOverride("TEMP", "C:\\Temp");
    PutInstallation();
    LoadRegFixture("installed.reg");
    ApplyReg("[HKEY_LOCAL_MACHINE\\Software\\Hobrin\\Durvane v1.0]\r\n\"InstallDir\"=\"C:\\\\Durvane\"\r\n");
    ApplyReg(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n") +
             "\"ProductName\"=\"" + (Legacy() ? "Microsoft Windows XP" : "Windows 10 Pro") + "\"\r\n");
    StopPlan& plan = Plan();
    plan = StopPlan{};
    plan.stop = stop;
    plan.at = at;
    plan.registryFile = root / "registry.reg";
    plan.countFile = root / "count.txt";
    SaveRegistry();

    const pid_t child = fork();
    if (child == 0) {
      Install(Legacy(), BuildPackage(FullPackage(!Legacy())), InstallCountingOps);
      Application->Run();  // the messages and the ending, as the program goes on
      SaveRegistry();
      std::ofstream(plan.countFile) << plan.seen;
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the stopped run crashed";
    if (counted) {
      std::ifstream in(plan.countFile);
      in >> *counted;
    }

    // The next start of the updater on the same machine.
    posix::TheMemoryRegistry().Reset();
    std::string error;
    EXPECT_TRUE(posix::TheMemoryRegistry().LoadRegFile(plan.registryFile, &error)) << error;
    ui().Reset();
    if (!Start()) return MachineState{};
    RunUpdater();
    MachineState state = State();
    EndUpdater();
    return state;
  }

  void EveryStopEndsOldOrNew(Stop stop, const char* what) {
    long operations = 0;
    const MachineState after = RunStoppedThenStartAgain(stop, 0, &operations);
    const MachineState before = RunStoppedThenStartAgain(stop, 1);
    ASSERT_NE(before, after);
    ASSERT_EQ(after.files.at("durvane.exe"), "new main " + std::string(3000, 'M'));
    ASSERT_EQ(before.files.at("durvane.exe"), "old main");
    ASSERT_GT(operations, 20);

    int old = 0, updated = 0;
    for (long at = 1; at <= operations; ++at) {
      const MachineState state = RunStoppedThenStartAgain(stop, at);
      if (state == before) {
        ++old;
      } else if (state == after) {
        ++updated;
      } else {
        ADD_FAILURE() << what << " at operation " << at << " of " << operations
                      << " left neither the old nor the new installation\nagainst the old:\n"
                      << Differences(state, before) << "against the new:\n" << Differences(state, after);
      }
    }
    std::cout << (Legacy() ? "legacy" : "later") << " system, " << what << " at each of " << operations
              << " operations: " << old << " ended as before, " << updated << " as after the update\n";
    EXPECT_EQ(old + updated, operations);
    EXPECT_GT(old, 0);
    EXPECT_GT(updated, 0);
  }
};

TEST_P(InterruptedUpdate, KilledAtEveryOperationEndsOldOrNew) { EveryStopEndsOldOrNew(Stop::Killed, "killed"); }

TEST_P(InterruptedUpdate, DiskFullFromEveryWriteOnEndsOldOrNew) {
  EveryStopEndsOldOrNew(Stop::DiskFull, "disk full");
}

INSTANTIATE_TEST_SUITE_P(Systems, InterruptedUpdate, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Legacy" : "Later"; });

}  // namespace
