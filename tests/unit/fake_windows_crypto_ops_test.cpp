// The fake Windows machine's digests and signature checks (OpenSSL) against
// what the maker's tool signs, and the key the test builds carry.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/update_key.h"
#include "fake_windows/crypto_ops.h"
#include "platform/crypto.h"
#include "platform/hex_and_decimal.h"
#include "release_signing.h"

namespace {

std::string ReadKey(const std::string& name) {
  std::ifstream in(std::string(QM_TEST_KEYS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex(const std::vector<uint8_t>& bytes) { return LowerHex(bytes.data(), bytes.size()); }

std::vector<uint8_t> DigestOf(DigestKind kind, const std::vector<std::string>& pieces) {
  TDigest digest(kind);
  for (const std::string& piece : pieces) digest.Add(piece.data(), piece.size());
  std::vector<uint8_t> out;
  EXPECT_TRUE(digest.Finish(&out));
  return out;
}

TEST(PosixCrypto, DigestsAreTheStandardOnesWhateverThePieces) {
  EXPECT_EQ(Hex(DigestOf(DigestKind::Sha256, {"abc"})),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(DigestOf(DigestKind::Sha256, {"a", "", "bc"})), Hex(DigestOf(DigestKind::Sha256, {"abc"})));
  EXPECT_EQ(Hex(DigestOf(DigestKind::Sha1, {"ab", "c"})), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(PosixCrypto, ABrokenPlatformDigestIsNoDigest) {
  Crypto().beginDigest = [](DigestKind) -> DigestContext* { return nullptr; };
  TDigest digest(DigestKind::Sha256);
  digest.Add("abc", 3);
  std::vector<uint8_t> out;
  EXPECT_FALSE(digest.Finish(&out));
  fake_windows::RestoreCryptoOps();
}

// The built-in key is the tests' public key, as the build embedded it.
TEST(PosixCrypto, TheTestBuildsCarryTheTestsKey) {
  const std::string pem = ReadKey("public.pem");
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(key, nullptr);
  BIGNUM* n = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n), 1);
  std::vector<uint8_t> modulus(static_cast<size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, modulus.data());
  BN_free(n);
  EVP_PKEY_free(key);

  EXPECT_TRUE(CurrentUpdateKey().required);
  EXPECT_EQ(CurrentUpdateKey().key.modulus, modulus);
  EXPECT_EQ(CurrentUpdateKey().key.exponent, 65537u);
  EXPECT_EQ(CurrentUpdateKey().key.modulus.size() * 8, 3072u);
}

class PosixSignatures : public ::testing::Test {
 protected:
  void SetUp() override {
    statement_.product = "sno";
    statement_.status = "0";
    statement_.legacy = ClaimForPackage("legacy package", "1.10", "download/c007/DW1006.DL");
    statement_.later = ClaimForPackage("later package", "2.10", "download/c007/DW1007B.DL");
    statement_.serial = 7;
    statement_.expires = 2000000000;
    SignStatement(&statement_, ReadKey("private.pem"));
    message_ = SignedStatementPart(statement_);
  }
  bool Verifies(DigestKind kind, const std::string& message, const std::vector<uint8_t>& signature) const {
    return Crypto().verifySignature(CurrentUpdateKey().key, kind, message.data(), message.size(), signature.data(),
                                    signature.size());
  }
  UpdateStatement statement_;
  std::string message_;
};

TEST_F(PosixSignatures, EachSignatureVerifiesWithItsOwnDigestOnly) {
  EXPECT_TRUE(Verifies(DigestKind::Sha256, message_, statement_.sha256Signature));
  EXPECT_TRUE(Verifies(DigestKind::Sha1, message_, statement_.sha1Signature));
  EXPECT_FALSE(Verifies(DigestKind::Sha1, message_, statement_.sha256Signature));
  EXPECT_FALSE(Verifies(DigestKind::Sha256, message_, statement_.sha1Signature));
}

TEST_F(PosixSignatures, AnythingChangedFailsTheCheck) {
  std::string message = message_;
  message[message.find("serial 7") + 7] = '8';
  EXPECT_FALSE(Verifies(DigestKind::Sha256, message, statement_.sha256Signature));

  std::vector<uint8_t> signature = statement_.sha256Signature;
  signature[200] ^= 1;
  EXPECT_FALSE(Verifies(DigestKind::Sha256, message_, signature));
  signature = statement_.sha256Signature;
  signature.pop_back();
  EXPECT_FALSE(Verifies(DigestKind::Sha256, message_, signature)) << "a signature shorter than the key";

  UpdateStatement other = statement_;
  SignStatement(&other, ReadKey("other-private.pem"));
  EXPECT_FALSE(Verifies(DigestKind::Sha256, message_, other.sha256Signature)) << "another key's signature";
}

}  // namespace
