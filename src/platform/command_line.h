// The program's arguments, taken from its command line as Windows programs
// take them. Windows hands a program one text; every program splits it
// itself, and the C run-time library's rules are the ones users and
// administrators write for:
//   - the program's name comes first: up to the next blank, or, when it
//     starts with a quote, up to the next quote (no escapes in it);
//   - arguments are separated by blanks and tabs; a quote starts or ends a
//     quoted stretch, in which blanks belong to the argument;
//   - 2n backslashes before a quote stand for n backslashes and the quote
//     opens or closes; 2n + 1 stand for n backslashes and a literal quote;
//     backslashes before anything else are themselves;
//   - inside a quoted stretch, "" stands for one literal quote and the
//     stretch goes on.
// The text is code page 932: a 5C trail byte ("ソ" is 83 5C) is part of its
// character and never escapes a quote.
#pragma once

#include <string>
#include <vector>

// The arguments of a command line, without the program's name.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The arguments this program was started with.
std::vector<std::string> CommandArguments();
