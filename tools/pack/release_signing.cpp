#include "release_signing.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "openssl_handles.h"

#include "platform/hex_and_decimal.h"

namespace {

using openssl::Bio;
using openssl::Key;
using openssl::KeyContext;
using openssl::MdContext;

[[noreturn]] void Fail(const std::string& what) {
  const unsigned long code = ERR_get_error();
  char reason[256] = "";
  if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
  throw SigningError(what + (code != 0 ? std::string(": ") + reason : std::string()));
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

Key ReadPrivateKey(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) Fail("not a private key in PEM form");
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) throw SigningError("the private key is not an RSA key");
  return key;
}

template <size_t N>
void Digest(const EVP_MD* md, const std::string& bytes, std::array<uint8_t, N>* out) {
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out->data(), &size, md, nullptr) != 1 || size != N) Fail("digest");
}

std::vector<uint8_t> Sign(EVP_PKEY* key, const EVP_MD* md, const std::string& message) {
  MdContext context(EVP_MD_CTX_new());
  EVP_PKEY_CTX* keyContext = nullptr;
  if (!context || EVP_DigestSignInit(context.get(), &keyContext, md, nullptr, key) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1)
    Fail("cannot sign");
  size_t size = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  if (EVP_DigestSign(context.get(), nullptr, &size, bytes, message.size()) != 1) Fail("cannot sign");
  std::vector<uint8_t> signature(size);
  if (EVP_DigestSign(context.get(), signature.data(), &size, bytes, message.size()) != 1) Fail("cannot sign");
  signature.resize(size);
  return signature;
}

}  // namespace

KeyPairPem GenerateKeyPair(int bits) {
  KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1)
    Fail("cannot make a key pair");
  EVP_PKEY* made = nullptr;
  if (EVP_PKEY_keygen(context.get(), &made) != 1) Fail("cannot make a key pair");
  Key key(made);
  Bio privateBio(BIO_new(BIO_s_mem()));
  Bio publicBio(BIO_new(BIO_s_mem()));
  if (!privateBio || !publicBio ||
      PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1)
    Fail("cannot write the key pair");
  return KeyPairPem{BioText(privateBio.get()), BioText(publicBio.get())};
}

PackageClaim ClaimForPackage(const std::string& bytes, const AnsiString& version, const AnsiString& path) {
  if (bytes.empty() || bytes.size() > 0x7FFFFFFFu) throw SigningError("a package must hold 1 byte to 2 GiB - 1");
  PackageClaim claim;
  claim.version = version;
  claim.path = path;
  claim.size = static_cast<uint32_t>(bytes.size());
  Digest(EVP_sha256(), bytes, &claim.sha256);
  Digest(EVP_sha1(), bytes, &claim.sha1);
  return claim;
}

void SignStatement(UpdateStatement* statement, const std::string& privateKeyPem) {
  for (const AnsiString* field : {&statement->product, &statement->status, &statement->legacy.version,
                                  &statement->legacy.path, &statement->later.version, &statement->later.path}) {
    if (!IsStatementField(*field)) throw SigningError("\"" + *field + "\" cannot stand in a statement");
  }
  Key key = ReadPrivateKey(privateKeyPem);
  const std::string message = SignedStatementPart(*statement);
  statement->sha256Signature = Sign(key.get(), EVP_sha256(), message);
  statement->sha1Signature = Sign(key.get(), EVP_sha1(), message);
}

std::string VersionReplyBody(const UpdateStatement& statement) {
  return "ret=" + statement.status + "####" + statement.legacy.version + "%%%%" + statement.later.version + "!!!!\n" +
         FormatStatement(statement);
}

// A quoted nginx string keeps every byte, with backslashes, quotes and line
// ends escaped; a body never holds "$", which nginx would expand.
std::string NginxQuoted(const std::string& text) {
  if (text.find('$') != std::string::npos) throw SigningError("a reply body cannot hold \"$\"");
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\n') {
      quoted += "\\n";
    } else {
      if (c == '\\' || c == '"') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string ReleaseLogField(const std::string& body) {
  const size_t hashes = body.find("####"), percents = body.find("%%%%"), bangs = body.find("!!!!");
  if (body.rfind("ret=", 0) != 0 || hashes == std::string::npos || percents == std::string::npos ||
      bangs == std::string::npos || !(hashes < percents && percents < bangs))
    return "";
  return body.substr(hashes + 4, percents - hashes - 4) + " " + body.substr(percents + 4, bangs - percents - 4);
}

std::string NginxReplyDirective(const std::string& body) {
  std::string directive = "# Written by quillmoor-pack reply; replace it with a new reply, never edit it.\n";
  // The access log names the release each check was answered with.
  const std::string release = ReleaseLogField(body);
  if (!release.empty()) directive += "set $quillmoor_release " + NginxQuoted(release) + ";\n";
  return directive + "return 200 " + NginxQuoted(body) + ";\n";
}

std::string PublicKeyFingerprint(const std::string& publicKeyPem) {
  Bio bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
  Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) Fail("not a public key in PEM form");
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key.get(), &der);
  if (size <= 0) Fail("cannot encode the public key");
  unsigned char digest[32];
  unsigned int digestSize = 0;
  const bool ok = EVP_Digest(der, static_cast<size_t>(size), digest, &digestSize, EVP_sha256(), nullptr) == 1;
  OPENSSL_free(der);
  if (!ok) Fail("digest");
  return "sha256:" + LowerHex(digest, digestSize);
}
