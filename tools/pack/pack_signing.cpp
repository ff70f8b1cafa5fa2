// keygen and reply: the maker's key pair, and the signed body of the version
// reply that names a release (OpenSSL's libcrypto, Linux build only).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>

#include "client/update_paths.h"
#include "platform/hex_and_decimal.h"
#include "pack_commands.h"
#include "release_signing.h"
#include "serial_choice.h"
#include "whole_files.h"

namespace {

constexpr int kKeyBits = 3072;
constexpr uint32_t kDefaultExpiryDays = 30;

// The status as the updater converts it: an optional "-", then digits, within 32 bits.
bool IsStatusText(const std::string& text) {
  const std::string digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
  uint64_t value = 0;
  return ParseDecimal(digits, uint64_t{0x80000000}, &value) && (text[0] == '-' || value <= 0x7FFFFFFF);
}

std::string ReadFileOrFail(const std::filesystem::path& path, const char* what) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) throw PackError(std::string("cannot read ") + what + " " + path.string());
  return bytes;
}

// Writes next to the file, then renames: a server never serves half a reply.
void ReplaceFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temporary = path;
  temporary += ".new";
  if (!WriteWholeFile(temporary, bytes)) throw PackError("cannot write " + temporary.string());
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) throw PackError("cannot replace " + path.string() + ": " + error.message());
}

PackageClaim ClaimFromOption(const std::string& value, const char* option, const char* path) {
  const size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
    throw PackError(std::string(option) + " takes VERSION=PACKAGE");
  }
  const std::string version = value.substr(0, equals);
  if (!IsStatementField(version)) {
    throw PackError("the version \"" + version + "\" of " + option +
                    " may hold only printable ASCII without blanks, quotes, \\ or $, and none of the reply's markers");
  }
  const std::filesystem::path package(value.substr(equals + 1));
  return ClaimForPackage(ReadFileOrFail(package, "the package"), version, path);
}

}  // namespace

int RunKeygen(const SigningOptions& options) {
  const std::filesystem::path privatePath = options.output / "private.pem";
  const std::filesystem::path publicPath = options.output / "public.pem";
  std::error_code error;
  std::filesystem::create_directories(options.output, error);
  if (error) throw PackError("cannot make " + options.output.string() + ": " + error.message());
  if (std::filesystem::exists(privatePath) || std::filesystem::exists(publicPath)) {
    throw PackError(options.output.string() + " already holds a key; a maker's key is never overwritten");
  }
  const KeyPairPem pair = GenerateKeyPair(kKeyBits);
  // The private key is readable by its owner only, from its first byte on.
  const mode_t previous = umask(077);
  const bool written = WriteWholeFile(privatePath, pair.privateKey);
  umask(previous);
  if (!written) throw PackError("cannot write " + privatePath.string());
  if (!WriteWholeFile(publicPath, pair.publicKey)) throw PackError("cannot write " + publicPath.string());
  std::cout << "private key: " << privatePath.string() << " (keep it on this machine, never on a server)\n"
            << "public key:  " << publicPath.string() << " (build the updater with QUILLMOOR_UPDATE_KEY=" << publicPath.string()
            << ")\n"
            << "fingerprint: " << PublicKeyFingerprint(pair.publicKey) << "\n";
  return 0;
}

int RunReply(const SigningOptions& options) {
  if (!IsStatusText(options.status)) throw PackError("--status takes a whole number, such as 0 or -1");
  UpdateStatement statement;
  statement.product = kProductCode;
  statement.status = options.status;
  statement.legacy = ClaimFromOption(options.legacy, "--legacy", kLegacyPackagePath);
  statement.later = ClaimFromOption(options.later, "--later", kLaterPackagePath);

  const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  std::string serialWarning;
  statement.serial = ChooseSerial(options.serial, options.serialAhead, now, options.key, &serialWarning);
  uint64_t days = kDefaultExpiryDays;
  if (!options.expires.empty() && (!ParseDecimal(options.expires, 36500, &days) || days == 0)) {
    throw PackError("--expires takes a number of days from 1 to 36500");
  }
  const uint64_t expires = now + days * 86400;
  if (expires > 0xFFFFFFFFu) throw PackError("the expiry lies beyond 2106");
  statement.expires = static_cast<uint32_t>(expires);

  SignStatement(&statement, ReadFileOrFail(options.key, "the private key"));
  // Recorded before the reply leaves the tool: a reply is never published
  // with a serial the next run does not know of.
  RecordSerial(options.key, statement.serial);
  const std::string body = VersionReplyBody(statement);
  const std::string text = options.nginx ? NginxReplyDirective(body) : body;
  if (options.output.empty()) {
    std::cout << text;
  } else {
    ReplaceFile(options.output, text);
  }
  if (!serialWarning.empty()) std::cerr << "quillmoor-pack: note: " << serialWarning << "\n";
  std::cerr << "signed: serial " << statement.serial << ", expires " << statement.expires << " ("
            << days << " days from now); re-sign before then\n";
  return 0;
}
