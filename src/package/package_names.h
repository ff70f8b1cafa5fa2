// Tests on the names that group lists hold. Names are code page 932 bytes and
// are compared byte by byte.
#pragma once

#include <string_view>

// A group list file is any entry whose name contains ".txt", byte-exact and
// case-sensitive: x.txt.old is one, X.TXT is not.
bool IsGroupListName(std::string_view name);

// True when the name, joined to a folder, stays a file inside that folder: it
// holds no "\", "/" or ":" and is not "." or "..". Names are read as code page
// 932, so a 0x5C byte that ends a double-byte character ("ソ" is 83 5C) is part
// of the character, not a separator. Windows drops trailing dots and blanks
// from a file name, so a name made of nothing else (". ", "...") is refused as
// well: it would address the folder itself or its parent. The empty name is
// an empty slot and passes.
bool IsPlainPackageName(std::string_view name);
