// Small file helpers of the probe, over the platform's own file table: the
// probe sees files only as the program does.
#pragma once

#include <string>

#include "platform/files.h"

std::string Join(const std::string& folder, const std::string& name);
// A new file holding bytes; false when the name is taken or a call fails.
bool WriteNewFile(const std::string& path, const std::string& bytes);
// What a plain file holds (at most 1 MiB); false when it cannot be opened.
bool ReadPlainFile(const std::string& path, std::string* bytes);
// All a held file holds, read back through its handle.
bool ReadHeld(HeldFile* file, std::string* bytes);
// The kind's name, for reports.
const char* KindName(NameKind kind);
// A name's kind, for reports: "kind <name>".
std::string KindText(const std::string& path);
