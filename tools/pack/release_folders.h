// A rollout's release folders below www/releases/ of a server folder, each
// holding one release's packages in download/c007/ as nginx serves them.
//
// A folder's name tells its release whole, so that no two releases ever
// share one and a folder, once in place, never changes:
//
//   <legacy version>+<later version>+<16 hex digits>
//
// In each version every byte other than a letter, a digit, "." or "-" is
// written as "_" and its two hex digits ("1.10_2" as "1.10_5F2"), so "+"
// stands between the versions only and any two pairs of versions give two
// names ("1.10_2" and "3" give 1.10_5F2+3, "1.10" and "2_3" give
// 1.10+2_5F3). The digits are the first eight of each package's SHA-256
// (legacy, then later): the same versions published again with other
// package bytes make a new folder, while the old one keeps serving the
// configuration that names it until that is switched away.
#pragma once

#include <filesystem>
#include <string>

#include "client/update_statement.h"

std::string ReleaseFolderName(const UpdateStatement& statement);

// Puts the packages into www/releases/<name>/download/c007/ of the server
// folder: written under a temporary name beside, then renamed into place in
// one step. A folder of that name in place already is taken when it holds
// these very bytes; one that holds others is refused (it was changed by
// hand). Throws PackError.
void PutReleasePackages(const std::filesystem::path& server, const std::string& name, const std::string& legacyBytes,
                        const std::string& laterBytes);

// The folder below the server folder that holds a release's folders.
std::filesystem::path ReleasesFolder(const std::filesystem::path& server);
