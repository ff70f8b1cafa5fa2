// The rights of a folder that only the program may use, on the NT family:
// full control for the system, the administrators and, when the program
// does not run as an administrator, the user it runs as; nothing for anyone
// else, and nothing inherited from the folder above (TEMP, which other
// programs of the user may open). Files and folders made inside inherit the
// same rights.
#pragma once

#include "platform/win32/windows_headers.h"

class PrivateFolderSecurity {
 public:
  PrivateFolderSecurity();
  ~PrivateFolderSecurity();
  PrivateFolderSecurity(const PrivateFolderSecurity&) = delete;
  PrivateFolderSecurity& operator=(const PrivateFolderSecurity&) = delete;

  // False when the system describes rights but could not describe these: a
  // folder made without them would not be private.
  bool Usable() const { return usable_; }
  // The descriptor; null where the system cannot describe rights in this way
  // (Windows NT 4 lacks the functions, which came with Windows 2000): the
  // folder then has the rights it inherits.
  PSECURITY_DESCRIPTOR Descriptor() const { return descriptor_; }

 private:
  bool usable_ = false;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};
