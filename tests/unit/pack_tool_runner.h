// Runs the built quillmoor-pack as a process in a folder of the test, as a
// maker runs it, and keeps its exit status and output.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pack_tool_path.h"
#include "support/host_files.h"

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool with the arguments as a shell would split them; its output
// goes through files in folder.
inline ToolRun RunPackTool(const std::string& arguments, const qmtest::TempFolder& folder) {
  const std::string out = folder / "stdout", err = folder / "stderr";
  const std::string command =
      std::string("'") + QM_PACK_TOOL_PATH + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, qmtest::ReadHostFile(out),
          qmtest::ReadHostFile(err)};
}

class PackTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    ASSERT_TRUE(std::filesystem::exists(QM_PACK_TOOL_PATH)) << "build the quillmoor-pack target first";
  }

  ToolRun Pack(const std::string& arguments) { return RunPackTool(arguments, temp_); }

  std::string Path(const std::string& relative) { return temp_ / relative; }

  qmtest::TempFolder temp_{"pack"};
};
