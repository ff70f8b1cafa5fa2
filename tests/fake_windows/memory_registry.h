// The registry of the fake Windows machine: one tree per root, held in memory.
//
// Key paths and value names are matched without regard to ASCII case; the
// bytes of a code page 932 double-byte character are never folded. A key keeps
// the case of the path that created it, a value the case of its first writer
// (a later write under another case replaces the data, not the name), as the
// real registry does. A key opened for reading refuses writes.
//
// The same trees load from and save to REGEDIT4 text (the files that also
// seed a Wine prefix), whose bytes are code page 932.
#pragma once

#include <string>
#include <vector>

#include "platform/registry_ops.h"

namespace fake_windows {

class MemoryRegistry {
 public:
  MemoryRegistry();
  ~MemoryRegistry();
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;

  // Empties both trees. Handles still open read as deleted keys (every call
  // on them fails) until they are closed.
  void Reset();

  // Applies REGEDIT4 text. On a malformed line nothing after it is applied and
  // *error names the line; what came before stays applied.
  bool LoadRegText(const std::string& text, std::string* error);
  bool LoadRegFile(const std::string& hostPath, std::string* error);
  // Both trees as REGEDIT4 text (CRLF line ends), subkeys sorted by name.
  std::string SaveRegText() const;
  bool SaveRegFile(const std::string& hostPath) const;
  // One key's section as SaveRegText writes it (its values only, no
  // subkeys); empty when the key does not exist.
  std::string DumpKey(RegRoot root, const std::string& path) const;

  // Direct access for tests, bypassing denials.
  bool KeyExists(RegRoot root, const std::string& path) const;
  bool GetValue(RegRoot root, const std::string& path, const std::string& name, RegValue* out) const;
  void SetValue(RegRoot root, const std::string& path, const std::string& name, const RegValue& value);
  // Value names as stored (their first writer's case), in the order of creation.
  std::vector<std::string> ValueNames(RegRoot root, const std::string& path) const;
  // Handles returned by open and not yet closed.
  int OpenHandleCount() const;

  // The operations behind Registry().
  RegKey* Open(RegRoot root, const std::string& path, RegAccess access, bool create);
  void Close(RegKey* key);
  bool Query(RegKey* key, const std::string& name, RegValue* out);
  bool Set(RegKey* key, const std::string& name, const RegValue& value);

  // The trees, kept out of this header.
  struct Node;
  struct State;

 private:
  State* state_;
};

// The one registry of the process.
MemoryRegistry& TheMemoryRegistry();
// Puts the default entries back into Registry() after a test patched them.
void RestoreRegistryOps();

// Registry text helpers, also used by the tests.
RegValue RegSz(const std::string& cp932Text);  // the bytes and one zero byte
RegValue RegDword(uint32_t value);             // 4 bytes, little-endian
// ASCII upper case to lower case, leaving both bytes of a double-byte character alone.
std::string FoldRegistryName(const std::string& cp932);
// The components of a key path: split at real backslashes only (a 0x5C trail
// byte belongs to its character, "/" is an ordinary one), empty ones passed over.
std::vector<std::string> RegistryKeyComponents(const std::string& path);

}  // namespace fake_windows
