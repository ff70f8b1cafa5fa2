// The serial a signed statement carries, chosen so that it can never lock
// installations out. An installation refuses every statement whose serial is
// below the one its last update came with, so a serial is only ever raised
// on purpose: a decimal number without leading zeros up to 4294967294 (the
// largest still leaves one above it), one more than a day ahead of this
// machine's clock only when the maker says so, and the clock itself only
// when it has not fallen behind the last serial this key signed.
//
// The last serial is kept in a small file beside the private key
// (<key>.last-serial), written before every signed reply is: the tool can
// know it for every reply signed with this key file, not for replies signed
// with a copy of it elsewhere (copy the file with the key). The file is
// written new beside (<key>.last-serial.new), flushed and renamed into place,
// and read back; when any of that fails, no reply is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr uint64_t kMaxSerial = 4294967294u;
// How far ahead of the clock a serial may lie without --serial-ahead.
inline constexpr uint64_t kSerialAheadAllowance = 86400;

// The file that keeps the last serial signed with the key at keyPath.
std::filesystem::path LastSerialPath(const std::filesystem::path& keyPath);

// The serial to sign: given (empty for the clock), checked against the
// clock (now, in seconds since 1970) and the last serial of the key. Throws
// PackError with the reason when it is refused; *warning tells what the
// maker should know about an accepted one (empty when nothing).
uint32_t ChooseSerial(const std::string& given, bool aheadAllowed, uint64_t now,
                      const std::filesystem::path& keyPath, std::string* warning);

// Records serial as the key's last one unless a higher one is recorded;
// throws PackError saying why it could not, and that nothing was signed.
void RecordSerial(const std::filesystem::path& keyPath, uint32_t serial);
