#include "serial_choice.h"

#include <optional>

#include "durable_files.h"
#include "pack_commands.h"
#include "platform/hex_and_decimal.h"
#include "whole_files.h"

namespace {

// A decimal number from 1 to kMaxSerial, without sign, blanks or leading zeros.
std::optional<uint64_t> ParseSerial(const std::string& text) {
  uint64_t value = 0;
  if (text.empty() || text[0] == '0' || !ParseDecimal(text, kMaxSerial, &value)) return std::nullopt;
  return value;
}

// The last serial recorded for the key; none when no file is there yet.
std::optional<uint64_t> LastSerial(const std::filesystem::path& keyPath) {
  const std::filesystem::path path = LastSerialPath(keyPath);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  std::string text;
  if (!ReadWholeFile(path, &text)) throw PackError("cannot read " + path.string());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::optional<uint64_t> serial = ParseSerial(text);
  if (!serial) throw PackError(path.string() + " holds no serial; it should hold the last serial this key signed");
  return serial;
}

}  // namespace

std::filesystem::path LastSerialPath(const std::filesystem::path& keyPath) {
  std::filesystem::path path = keyPath;
  path += ".last-serial";
  return path;
}

uint32_t ChooseSerial(const std::string& given, bool aheadAllowed, uint64_t now,
                      const std::filesystem::path& keyPath, std::string* warning) {
  warning->clear();
  const std::optional<uint64_t> last = LastSerial(keyPath);
  if (given.empty()) {
    if (now > kMaxSerial) throw PackError("this machine's clock lies beyond 2106; give --serial");
    if (last && now < *last) {
      throw PackError("this machine's clock (" + std::to_string(now) + ") is behind serial " + std::to_string(*last) +
                      ", the last one this key signed (" + LastSerialPath(keyPath).string() +
                      "): installations that took it would refuse this statement. Set the clock right, or give "
                      "--serial with a number of at least " + std::to_string(*last));
    }
    return static_cast<uint32_t>(now);
  }
  const std::optional<uint64_t> serial = ParseSerial(given);
  if (!serial) {
    throw PackError("--serial takes a whole number from 1 to " + std::to_string(kMaxSerial) +
                    ", written without leading zeros");
  }
  if (*serial > now + kSerialAheadAllowance && !aheadAllowed) {
    throw PackError("--serial " + given + " lies more than a day ahead of this machine's clock (" +
                    std::to_string(now) + "): every installation that takes it refuses all later statements with "
                    "a smaller serial, those signed by the clock included. Give --serial-ahead to sign it all the same");
  }
  if (last && *serial < *last) {
    *warning = "serial " + given + " is below " + std::to_string(*last) +
               ", the last one this key signed: installations that took that one refuse this statement";
  }
  return static_cast<uint32_t>(*serial);
}

void RecordSerial(const std::filesystem::path& keyPath, uint32_t serial) {
  const std::optional<uint64_t> last = LastSerial(keyPath);
  if (last && *last >= serial) return;
  const std::filesystem::path path = LastSerialPath(keyPath);
  try {
    ReplaceFile(path, std::to_string(serial) + "\n");
  } catch (const PackError& error) {
    throw PackError(std::string(error.what()) + "; serial " + std::to_string(serial) +
                    " could not be recorded as this key's last one, so nothing was signed");
  }
  // Read back as the next run reads it: the reply leaves only once the
  // record is seen in place.
  if (LastSerial(keyPath) != std::optional<uint64_t>(serial)) {
    throw PackError(path.string() + " does not read back as serial " + std::to_string(serial) +
                    " after it was written; nothing was signed");
  }
}
