// Text conversion and output of the driver. Captions arrive as UTF-16 from the
// command line and are printed as UTF-8, so the calling shell script reads
// Japanese texts without any code page in between.
#pragma once

#include <string>

namespace qmdriver {

std::string ToUtf8(const std::wstring& text);

// Makes a text fit on one key=value line: backslash, CR, LF and TAB become
// \\, \r, \n and \t, so a multi-line message box text stays one line.
std::string EscapeForLine(const std::string& utf8);

// Writes to stdout: UTF-16 to a console, raw UTF-8 bytes to a pipe or file
// (the usual case, a shell script capturing the output).
void Print(const std::string& utf8);
void PrintLine(const std::string& utf8);
void PrintValue(const std::string& key, const std::string& utf8Value);
void PrintValue(const std::string& key, long long value);
void PrintError(const std::string& utf8);

}  // namespace qmdriver
