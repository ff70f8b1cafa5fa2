// The list of what an update changes in the installation, written before it
// changes anything, so that the update can be undone: each file it replaces
// or deletes (kept in the update's kept folder), each place it writes where
// nothing was, each file that stays but loses its read-only attribute, each
// group folder it makes. Places are paths below the installation folder, as
// "\durvane.exe" or "\help\a.htm", and only such paths: the list can name
// nothing outside the installation's own folders.
//
// Text, one item a line, LF; places and digests in hex, so that no byte of a
// name can break a line; a last line "end" tells a whole list from one cut
// short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/crypto.h"

struct KeptFile {
  AnsiString place;
  bool readOnly = false;
  // False for a file another program held open when the list was made (the
  // running product holds the main executable): its size and digest are
  // those of the copy kept, recorded in the list before the file goes.
  bool read = true;
  uint64_t size = 0;
  std::vector<uint8_t> digest;  // of the list's digest kind
};

struct KeepList {
  DigestKind digestKind = DigestKind::Sha256;
  std::vector<KeptFile> kept;              // kept as "<index>.kept", in this order
  std::vector<AnsiString> added;           // written where nothing was: an undo removes them
  std::vector<AnsiString> readOnlyCleared; // stay, read-only again after an undo
  std::vector<AnsiString> foldersMade;     // "\images": an undo removes them where empty
};

// The most a whole list can take: every group's files of the longest names.
inline constexpr uint64_t kKeepListMaxBytes = 4 * 1024 * 1024;

// Whether place is "\" and a plain name, or "\help\", "\samples\" or
// "\images\" and a plain name (folder: the group folder alone).
bool IsPlaceOfUpdate(const AnsiString& place);
bool IsGroupFolderPlace(const AnsiString& place);

std::string FormatKeepList(const KeepList& list);
// Nothing when the text is not a whole list of this form.
std::optional<KeepList> ParseKeepList(const std::string& text);
