// Whole files of the updater's own beside the installation, written new and
// read back only where plain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/crypto.h"

// bytes as a new file in folder, on the disk, then given path's name
// through the handle that wrote them: the name appears with all of the
// bytes, and never on a file that another program put there. False, and
// nothing left, when any step fails.
bool WriteNewFileAs(const AnsiString& folder, const AnsiString& path, std::string_view bytes);

// The whole of a plain file of at most maxBytes, read through one handle.
bool ReadPlainFile(const AnsiString& path, uint64_t maxBytes, std::string* bytes);

// The size and digest of a plain file of at most maxBytes, read through one
// handle a piece at a time.
bool DigestOfPlainFile(const AnsiString& path, uint64_t maxBytes, DigestKind kind, uint64_t* size,
                       std::vector<uint8_t>* digest);
