// Runs the built quillmoor-pack as a process in a folder of the test, as a
// maker runs it, and keeps its exit status and output.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pack_tool_path.h"
#include "support/host_files.h"

struct ToolRun {
  int status;
  std::string out;
  std::string err;
  long maxResidentKiB = 0;  // the most memory the tool (and what it ran) held at once
};

// Runs the tool with the arguments as a shell would split them, in the
// folder, after wrapper (a command that runs the rest, or nothing); its
// output goes through files in folder.
inline ToolRun RunPackTool(const std::string& arguments, const qmtest::TempFolder& folder,
                           const std::string& wrapper = "") {
  const std::string out = folder / "stdout", err = folder / "stderr";
  const std::string command = "cd '" + folder.Path().string() + "' && " + wrapper + " '" + QM_PACK_TOOL_PATH + "' " +
                              arguments + " >'" + out + "' 2>'" + err + "'";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &raw, 0, &usage) != pid) return {-1, "", "cannot run the tool", 0};
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, qmtest::ReadHostFile(out), qmtest::ReadHostFile(err),
          usage.ru_maxrss};
}

class PackTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    ASSERT_TRUE(std::filesystem::exists(QM_PACK_TOOL_PATH)) << "build the quillmoor-pack target first";
  }

  ToolRun Pack(const std::string& arguments, const std::string& wrapper = "") {
    return RunPackTool(arguments, temp_, wrapper);
  }

  std::string Path(const std::string& relative) { return temp_ / relative; }

  qmtest::TempFolder temp_{"pack"};
};
