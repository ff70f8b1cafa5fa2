// The registry as the tests see it: the process's memory registry, read and
// written directly past every layer, and the denials of the tests' own
// layer, which stand in for missing rights.
#pragma once

#include <string>
#include <vector>

#include "fake_windows/memory_registry.h"
#include "support/registry_denials.h"

namespace qmtest {

class TestRegistry {
 public:
  // Empties both trees and lifts every denial.
  void Reset() {
    Memory().Reset();
    LiftDenials();
  }
  void DenyOpen(RegRoot root, const std::string& path) { qmtest::DenyOpen(root, path); }
  void DenyWrite(RegRoot root, const std::string& path) { qmtest::DenyWrite(root, path); }

  bool LoadRegText(const std::string& text, std::string* error) { return Memory().LoadRegText(text, error); }
  bool LoadRegFile(const std::string& hostPath, std::string* error) { return Memory().LoadRegFile(hostPath, error); }
  std::string SaveRegText() const { return Memory().SaveRegText(); }
  bool SaveRegFile(const std::string& hostPath) const { return Memory().SaveRegFile(hostPath); }
  std::string DumpKey(RegRoot root, const std::string& path) const { return Memory().DumpKey(root, path); }
  bool KeyExists(RegRoot root, const std::string& path) const { return Memory().KeyExists(root, path); }
  bool GetValue(RegRoot root, const std::string& path, const std::string& name, RegValue* out) const {
    return Memory().GetValue(root, path, name, out);
  }
  void SetValue(RegRoot root, const std::string& path, const std::string& name, const RegValue& value) {
    Memory().SetValue(root, path, name, value);
  }
  std::vector<std::string> ValueNames(RegRoot root, const std::string& path) const {
    return Memory().ValueNames(root, path);
  }
  int OpenHandleCount() const { return Memory().OpenHandleCount(); }

 private:
  static fake_windows::MemoryRegistry& Memory() { return fake_windows::TheMemoryRegistry(); }
};

}  // namespace qmtest
