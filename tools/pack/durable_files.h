// The file operations of the commands that change what a server serves or
// what the next run of the tool knows (the key's last serial): each is
// checked, says why it failed, and leaves its result on the disk before it
// returns, so that a later step never lands without the earlier ones.
// Replacing is writing under a temporary name beside, then one rename(2):
// a reader finds the old bytes or the new ones, never a part. Linux build
// only. Each throws PackError with the reason.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Writes the bytes into a new file at path, or over a regular file left
// there by a run that was stopped, and flushes them. Refuses a link (which
// could lead the bytes anywhere), a folder or anything else at path.
void WriteFileDurably(const std::filesystem::path& path, std::string_view bytes);

// Renames from over to in one step, then flushes to's folder.
void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Points the link at path to target (as written, relative to the link's
// folder) in one step: a new link beside it, renamed over it.
void LinkOver(const std::string& target, const std::filesystem::path& path);

// Replaces the file at path with the bytes in one step (path + ".new",
// written and renamed over it).
void ReplaceFile(const std::filesystem::path& path, const std::string& bytes);

// Flushes the names made, renamed or removed in a folder.
void SyncFolder(const std::filesystem::path& folder);

// Makes a folder that must not be there yet, readable by nginx's workers
// (which run as another user when nginx is started by root).
void MakeFolder(const std::filesystem::path& folder);
