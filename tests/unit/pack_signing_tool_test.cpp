// quillmoor-pack keygen and reply, run as a process: a new key pair, a reply
// that reads back as a statement the new key signed, in both of its forms,
// and the refusals that keep a maker from publishing what cannot work.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/update_paths.h"
#include "client/version_reply.h"
#include "platform/crypto.h"
#include "unit/pack_tool_runner.h"

namespace {

RsaPublicKey ReadPublicKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  RsaPublicKey out;
  BIGNUM* n = nullptr;
  if (key && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1) {
    out.modulus.resize(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.modulus.data());
    out.exponent = 65537;
  }
  BN_free(n);
  EVP_PKEY_free(key);
  return out;
}

class SigningTool : public PackTool {
 protected:
  void SetUp() override {
    PackTool::SetUp();
    qmtest::WriteHostFile(Path("DW1006.DL"), "legacy package bytes");
    qmtest::WriteHostFile(Path("DW1007B.DL"), "later package bytes, a few more");
    const ToolRun keygen = Pack("keygen '" + Path("keys") + "'");
    ASSERT_EQ(keygen.status, 0) << keygen.err;
    EXPECT_NE(keygen.out.find("fingerprint: sha256:"), std::string::npos) << keygen.out;
  }
  std::string ReplyArguments() {
    return "reply --key '" + Path("keys/private.pem") + "' --status 0 --legacy '1.10=" + Path("DW1006.DL") +
           "' --later '2.10=" + Path("DW1007B.DL") + "'";
  }
};

TEST_F(SigningTool, KeygenKeepsThePrivateKeyToItsOwnerAndNeverOverwritesIt) {
  struct stat info {};
  ASSERT_EQ(::stat(Path("keys/private.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string before = qmtest::ReadHostFile(Path("keys/private.pem"));

  const ToolRun again = Pack("keygen '" + Path("keys") + "'");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("never overwritten"), std::string::npos) << again.err;
  EXPECT_EQ(qmtest::ReadHostFile(Path("keys/private.pem")), before);
}

TEST_F(SigningTool, ReplyIsAStatementTheNewKeySignedForBothPackages) {
  const ToolRun run = Pack(ReplyArguments() + " --serial 42 --expires 7");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out.rfind("ret=0####1.10%%%%2.10!!!!\n", 0), 0u) << run.out;

  UpdateStatement statement;
  std::string_view signedPart;
  const MarkedPieces pieces = ReadMarkedPieces(run.out);
  ASSERT_EQ(ReadStatementAfter(run.out, pieces.afterBangs, &statement, &signedPart), StatementRead::Complete);
  EXPECT_EQ(statement.product, kProductCode);
  EXPECT_EQ(statement.legacy.path, kLegacyPackagePath);
  EXPECT_EQ(statement.later.path, kLaterPackagePath);
  EXPECT_EQ(statement.later.size, std::string("later package bytes, a few more").size());
  EXPECT_EQ(statement.serial, 42u);
  EXPECT_GT(statement.expires, 7u * 86400u);

  const RsaPublicKey key = ReadPublicKey(qmtest::ReadHostFile(Path("keys/public.pem")));
  ASSERT_EQ(key.modulus.size(), 384u) << "3072 bits";
  EXPECT_TRUE(Crypto().verifySignature(key, DigestKind::Sha256, signedPart.data(), signedPart.size(),
                                       statement.sha256Signature.data(), statement.sha256Signature.size()));
  EXPECT_TRUE(Crypto().verifySignature(key, DigestKind::Sha1, signedPart.data(), signedPart.size(),
                                       statement.sha1Signature.data(), statement.sha1Signature.size()));
}

TEST_F(SigningTool, TheNginxFormWrittenToAFileHoldsTheSameBody) {
  const ToolRun printed = Pack(ReplyArguments() + " --serial 9");
  const ToolRun written = Pack(ReplyArguments() + " --serial 9 --nginx -o '" + Path("reply.conf") + "'");
  ASSERT_EQ(printed.status, 0) << printed.err;
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_TRUE(written.out.empty());
  const std::string conf = qmtest::ReadHostFile(Path("reply.conf"));
  const size_t open = conf.find("return 200 \"");
  ASSERT_NE(open, std::string::npos) << conf;
  std::string body;
  for (size_t at = open + 12; at < conf.size() && conf[at] != '"'; ++at) {
    if (conf[at] == '\\') {
      ++at;
      body += conf[at] == 'n' ? '\n' : conf[at];
    } else {
      body += conf[at];
    }
  }
  // The signatures are deterministic; only the expiry may move on by a second.
  const auto cutExpiry = [](const std::string& text) { return text.substr(0, text.find("expires ")); };
  EXPECT_EQ(cutExpiry(body), cutExpiry(printed.out));
  EXPECT_EQ(conf.substr(conf.size() - 3), "\";\n");
}

// The serial: the given one as it was read, the key's last one recorded
// beside it, and a serial far ahead signed only when the maker says so.
TEST_F(SigningTool, RecordsTheLastSerialBesideTheKeyAndSignsOneFarAheadOnlyWhenAsked) {
  const std::string lastSerial = Path("keys/private.pem.last-serial");
  ASSERT_EQ(Pack(ReplyArguments() + " --serial 4200").status, 0);
  EXPECT_EQ(qmtest::ReadHostFile(lastSerial), "4200\n");
  const ToolRun lower = Pack(ReplyArguments() + " --serial 4100");
  ASSERT_EQ(lower.status, 0) << lower.err;
  EXPECT_NE(lower.err.find("below 4200"), std::string::npos) << lower.err;
  EXPECT_EQ(qmtest::ReadHostFile(lastSerial), "4200\n") << "the highest serial stays recorded";

  // The clock is far past 4200: the default serial is the clock, and becomes the last one.
  const ToolRun byClock = Pack(ReplyArguments());
  ASSERT_EQ(byClock.status, 0) << byClock.err;
  const uint64_t clock = std::stoull(qmtest::ReadHostFile(lastSerial));
  EXPECT_GT(clock, 1700000000u);

  const ToolRun ahead = Pack(ReplyArguments() + " --serial 4294967294 --serial-ahead");
  ASSERT_EQ(ahead.status, 0) << ahead.err;
  UpdateStatement statement;
  std::string_view signedPart;
  ASSERT_EQ(ReadStatementAfter(ahead.out, ReadMarkedPieces(ahead.out).afterBangs, &statement, &signedPart),
            StatementRead::Complete);
  EXPECT_EQ(statement.serial, 4294967294u);
  EXPECT_EQ(qmtest::ReadHostFile(lastSerial), "4294967294\n");
}

// What stands in the way of recording the key's last serial: the file's
// temporary name (<key>.last-serial.new) taken by a folder or by a link to
// nowhere, or the key's folder not writable.
enum class Obstacle { None, FolderAtTheNewName, DanglingLinkAtTheNewName, KeyFolderNotWritable };

// Everything the tool refuses: exit status 1, the reason on stderr, no reply
// written and the key's last serial as it was. {reply} stands for a whole
// valid reply command, {dir} for the test's folder; lastSerial, when not
// empty, is what the key's last-serial file holds before the run.
struct Refusal {
  const char* label;
  std::string arguments;
  std::string reason;  // a piece of the message
  std::string lastSerial = "";
  Obstacle obstacle = Obstacle::None;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

class SigningRefusals : public SigningTool, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SigningRefusals, NothingIsSigned) {
  const Refusal& r = GetParam();
  const std::string lastSerial = Path("keys/private.pem.last-serial");
  if (!r.lastSerial.empty()) qmtest::WriteHostFile(lastSerial, r.lastSerial);
  std::string arguments = r.arguments;
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"{reply}", ReplyArguments()},
                                    std::pair<std::string, std::string>{"{dir}", Path("")}}) {
    for (size_t at; (at = arguments.find(name)) != std::string::npos;) arguments.replace(at, name.size(), value);
  }
  const std::string newName = lastSerial + ".new";
  std::string wrapper;
  switch (r.obstacle) {
    case Obstacle::FolderAtTheNewName:
      std::filesystem::create_directory(newName);
      break;
    case Obstacle::DanglingLinkAtTheNewName:
      std::filesystem::create_symlink(Path("nowhere/serial"), newName);
      break;
    case Obstacle::KeyFolderNotWritable:
      // Root writes into any folder whatever its mode: the key's folder is
      // mounted read-only for the tool in a mount namespace of its own.
      if (::geteuid() == 0) {
        if (std::system("unshare --mount true 2>/dev/null") != 0) {
          GTEST_SKIP() << "no mount namespace for root";
        }
        wrapper = "unshare --mount sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"' '" + Path("keys") + "'";
      } else {
        std::filesystem::permissions(Path("keys"), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
      }
      break;
    case Obstacle::None:
      break;
  }

  const ToolRun run = Pack(arguments + " -o '" + Path("reply.conf") + "'", wrapper);
  std::filesystem::permissions(Path("keys"), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

  EXPECT_EQ(run.status, 1) << arguments << "\n" << run.err;
  EXPECT_NE(run.err.find(r.reason), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(Path("reply.conf")));
  EXPECT_EQ(std::filesystem::exists(lastSerial), !r.lastSerial.empty());
  if (!r.lastSerial.empty()) {
    EXPECT_EQ(qmtest::ReadHostFile(lastSerial), r.lastSerial);
  }
  // What stood in the way is left as it was.
  if (r.obstacle == Obstacle::FolderAtTheNewName) {
    EXPECT_TRUE(std::filesystem::is_directory(newName));
  }
  if (r.obstacle == Obstacle::DanglingLinkAtTheNewName) {
    EXPECT_TRUE(std::filesystem::is_symlink(newName));
    EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
  }
}

const char kSerialForm[] = "--serial takes a whole number from 1 to 4294967294";

INSTANTIATE_TEST_SUITE_P(
    Table, SigningRefusals,
    ::testing::Values(
        Refusal{"SerialZero", "{reply} --serial 0", kSerialForm},
        Refusal{"SerialWithLeadingZeros", "{reply} --serial 00012", kSerialForm},
        Refusal{"SerialOfAllOnes", "{reply} --serial 4294967295", kSerialForm},
        Refusal{"SerialBeyond32Bits", "{reply} --serial 4294967296", kSerialForm},
        Refusal{"SerialWithASign", "{reply} --serial +12", kSerialForm},
        Refusal{"SerialNegative", "{reply} --serial -12", kSerialForm},
        Refusal{"SerialNotANumber", "{reply} --serial 12a", kSerialForm},
        Refusal{"SerialFarAheadWithoutSaying", "{reply} --serial 4294967294", "Give --serial-ahead"},
        Refusal{"ClockBehindTheKeysLastSerial", "{reply}", "is behind serial 4294967290", "4294967290\n"},
        Refusal{"LastSerialUnreadable", "{reply} --serial 12", "holds no serial", "twelve\n"},
        Refusal{"LastSerialsNewNameIsAFolder", "{reply} --serial 3000", "is a folder", "1000\n",
                Obstacle::FolderAtTheNewName},
        Refusal{"LastSerialsNewNameIsALinkToNowhere", "{reply} --serial 3000", "is a link", "1000\n",
                Obstacle::DanglingLinkAtTheNewName},
        Refusal{"KeyFolderNotWritable", "{reply} --serial 3000", "could not be recorded", "1000\n",
                Obstacle::KeyFolderNotWritable},
        Refusal{"FirstSerialOfAKeyInAFolderNotWritable", "{reply} --serial 3000", "nothing was signed", "",
                Obstacle::KeyFolderNotWritable},
        Refusal{"ExpiresZero", "{reply} --expires 0", "--expires takes"},
        Refusal{"PublicKeyForThePrivateOne",
                "reply --key '{dir}keys/public.pem' --status 0 --legacy '1.10={dir}DW1006.DL' "
                "--later '2.10={dir}DW1007B.DL'",
                "not a private key"},
        Refusal{"PackageMissing",
                "reply --key '{dir}keys/private.pem' --status 0 --legacy '1.10={dir}missing.DL' "
                "--later '2.10={dir}DW1007B.DL'",
                "cannot read the package"},
        Refusal{"StatusNotANumber",
                "reply --key '{dir}keys/private.pem' --status zero --legacy '1.10={dir}DW1006.DL' "
                "--later '2.10={dir}DW1007B.DL'",
                "--status takes"},
        Refusal{"QuoteInAVersion",
                "reply --key '{dir}keys/private.pem' --status 0 --legacy '1.1\"0={dir}DW1006.DL' "
                "--later '2.10={dir}DW1007B.DL'",
                "may hold only printable ASCII"},
        Refusal{"MarkerInAVersion",
                "reply --key '{dir}keys/private.pem' --status 0 --legacy '1.10!!!!={dir}DW1006.DL' "
                "--later '2.10={dir}DW1007B.DL'",
                "none of the reply's markers"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SigningTool, WrongUsageIsNoRefusalOfInput) {
  const ToolRun usage = Pack("reply --key '" + Path("keys/private.pem") + "' --status 0");
  EXPECT_EQ(usage.status, 2) << usage.err;
}

}  // namespace
