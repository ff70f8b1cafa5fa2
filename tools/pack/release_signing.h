// The maker's side of signed updates, on OpenSSL's libcrypto: key pairs, the
// claim for a package, signing a statement and the version reply's body.
// Only the Linux build of the tool has it.
#pragma once

#include <string>

#include "client/update_statement.h"

class SigningError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct KeyPairPem {
  std::string privateKey;  // PKCS #8, unencrypted
  std::string publicKey;   // SubjectPublicKeyInfo ("BEGIN PUBLIC KEY")
};

// A new RSA key pair of this many bits.
KeyPairPem GenerateKeyPair(int bits);

// The size and digests of a package's bytes, with its version and path.
PackageClaim ClaimForPackage(const std::string& bytes, const AnsiString& version, const AnsiString& path);

// Fills both signatures of the statement with the private key (PEM).
void SignStatement(UpdateStatement* statement, const std::string& privateKeyPem);

// The whole body of the version reply: "ret=" status "####" legacy version
// "%%%%" later version "!!!!", then a LF and the statement.
std::string VersionReplyBody(const UpdateStatement& statement);

// The body as deploy/nginx's conf/reply.conf: the directive that returns it,
// after the one that names its release for the access log.
std::string NginxReplyDirective(const std::string& body);

// Text as one quoted nginx string (escaped line ends, quotes, backslashes);
// refuses "$", which nginx would expand.
std::string NginxQuoted(const std::string& text);

// The release a reply body names, as the access log records it: the legacy
// and the later latest version, separated by one blank; empty when the body
// does not begin with the marked pieces.
std::string ReleaseLogField(const std::string& body);

// The public key's fingerprint, "sha256:" and the hex digest of its DER form.
std::string PublicKeyFingerprint(const std::string& publicKeyPem);
