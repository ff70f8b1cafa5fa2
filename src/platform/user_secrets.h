// Sealing a secret so that only the same user on the same machine can open
// it again: the system's data protection, where the system has it (not on
// the 9x family, where nothing is sealed and so nothing is remembered). One
// table, replaceable by tests.
#pragma once

#include <string>

struct UserSecretsOps {
  // False where the system cannot seal for the user.
  bool (*seal)(const std::string& secret, const std::string& purpose, std::string* sealed);
  // False for anything not sealed by this user for this purpose.
  bool (*open)(const std::string& sealed, const std::string& purpose, std::string* secret);
};

UserSecretsOps& UserSecrets();
