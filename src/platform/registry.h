// The registry object: a key open below a root, typed value reads and writes.
// The behaviour mirrors what the updater relies on: opens are not tested by
// callers, a key that cannot be opened reads as empty and refuses writes, and
// value names and key paths are matched without regard to case.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bytes.h"
#include "platform/registry_ops.h"

class TRegistry {
 public:
  // Root HKEY_CURRENT_USER, full access.
  TRegistry();
  explicit TRegistry(RegAccess access);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  RegRoot RootKey() const { return root_; }
  void SetRootKey(RegRoot root);  // closes the open key

  // Opens below the root; with create, a missing key is created (full access).
  bool OpenKey(const AnsiString& path, bool create);
  bool OpenKeyReadOnly(const AnsiString& path);
  void CloseKey();
  bool HasOpenKey() const { return key_ != nullptr; }

  bool KeyExists(const AnsiString& path);
  bool ValueExists(const AnsiString& name);

  AnsiString ReadString(const AnsiString& name);
  int32_t ReadInteger(const AnsiString& name);
  // Copies raw data of at most bufSize bytes to buf; see the .cpp for the rules.
  int ReadBinaryData(const AnsiString& name, void* buf, int bufSize);

  void WriteString(const AnsiString& name, const AnsiString& value);
  void WriteInteger(const AnsiString& name, int32_t value);
  void WriteBool(const AnsiString& name, bool value);

 private:
  RegRoot root_ = RegRoot::CurrentUser;
  RegAccess access_ = RegAccess::All;
  RegKey* key_ = nullptr;
};

// Closes the registry's open key when a step ends, also through an error.
struct KeyCloser {
  TRegistry& registry;
  ~KeyCloser() { registry.CloseKey(); }
};

// Messages of the registry object's errors (CP932 patterns with "%s").
AnsiString RegistryBadTypeMessage(const AnsiString& name);
AnsiString RegistryWriteFailedMessage(const AnsiString& name);
