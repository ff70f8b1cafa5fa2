// The entries of the file table (files.h) that live in files of their own
// (files_win32.cpp puts the table together); what each promises is said in
// files.h.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

// Names examined and removed without following them (file_names.cpp).
NameKind NameKindOf(const std::string& path);
bool RemoveName(const std::string& path);
bool ListNames(const std::string& folder, const std::string& prefix, std::vector<std::string>* names);
// Removes the name only where it is an empty plain folder (not a link);
// true when nothing has the name.
bool RemoveEmptyFolder(const std::string& path);

// Held folders (held_folders.cpp).
HeldFolder* HoldFolder(const std::string& path);
HeldFolder* CreatePrivateFolder(const std::string& path);
bool ReleaseFolder(HeldFolder* folder, bool remove);

// Held files: opened, written and read (held_files.cpp) ...
HeldFile* CreateNew(const std::string& path);
HeldFile* OpenPlainFile(const std::string& path, uint64_t maxBytes, uint64_t* size);
HeldFile* OpenForAppending(const std::string& path);
bool AppendToFile(HeldFile* file, const void* data, size_t size);
bool ReadFromFile(HeldFile* file, uint64_t offset, size_t size, std::string* data);
bool TruncateFile(HeldFile* file);
bool FlushFile(HeldFile* file);
bool CloseFile(HeldFile* file);
const char* MapFile(HeldFile* file, uint64_t size);
bool UnmapFile(const char* view, uint64_t size);
// ... and named and deleted through their handles (held_file_names.cpp).
bool NameHeldFile(HeldFile* file, const std::string& newPath);
bool DeleteHeldFile(HeldFile* file);
