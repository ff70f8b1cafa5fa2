// The text of a group list file and the names it lists. The text is the
// file's bytes up to the first zero byte; nothing is trimmed. "*****" or an
// empty text lists nothing. Any other text is split at commas from the left;
// an empty item (a leading comma or two commas in a row) ends the list, and
// everything after that comma becomes the last name, commas included. A
// trailing comma therefore gives a last, empty name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The part of a list file's bytes that counts as its text.
std::string_view GroupListText(std::string_view fileBytes);

// Calls onName for each listed name in order, until the names run out or
// onName returns false. Returns the number of names passed to onName.
size_t ForEachGroupListName(std::string_view fileBytes,
                            const std::function<bool(std::string_view name)>& onName);

// All names that a group list file lists, in order.
std::vector<std::string> SplitGroupListText(std::string_view fileBytes);
