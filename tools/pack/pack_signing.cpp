// keygen and reply: the maker's key pair, and the signed body of the version
// reply that names a release (OpenSSL's libcrypto, Linux build only).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>

#include "durable_files.h"
#include "pack_commands.h"
#include "release_signing.h"
#include "release_statements.h"
#include "rollout_config.h"
#include "whole_files.h"

namespace {

constexpr int kKeyBits = 3072;

// A reply written into a server folder's conf/ would change what nginx
// serves outside the one-step switches of prepare-prefix.sh and rollout
// (and, over a rollout's reply.conf, serve one release's packages to the
// other's statement).
void RefuseServerConfiguration(const std::filesystem::path& output) {
  const std::filesystem::path conf = output.parent_path();
  std::error_code error;
  if (std::filesystem::is_symlink(conf / "live", error) || std::filesystem::is_symlink(conf / "nginx.conf", error)) {
    throw PackError((conf.empty() ? std::string("this folder") : conf.string()) +
                    " is the configuration of a server folder, which changes in one step only: "
                    "write the reply elsewhere and publish it with deploy/nginx/prepare-prefix.sh <server folder> "
                    "--reply <file>");
  }
  const RolloutSwitch rollout = ReadRolloutSwitch(conf);
  if (rollout.state == RolloutState::Rolling || rollout.state == RolloutState::Halted) {
    throw PackError("a staged rollout is published beside " + output.string() + " (" + DescribeRollout(rollout) +
                    "): publish with rollout publish, or end the rollout by preparing the server folder again "
                    "with deploy/nginx/prepare-prefix.sh --reply");
  }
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
  if (!options.output.empty()) RefuseServerConfiguration(options.output);
  const SigningChoice signing{options.key, options.status, options.serial, options.serialAhead, options.expires};
  const SignedReleases signed_ = SignReleases(signing, {ReleaseChoice{options.legacy, options.later}});
  const std::string body = VersionReplyBody(signed_.statements.front());
  const std::string text = options.nginx ? NginxReplyDirective(body) : body;
  if (options.output.empty()) {
    std::cout << text;
  } else {
    ReplaceFile(options.output, text);
  }
  if (!signed_.serialNote.empty()) std::cerr << "quillmoor-pack: note: " << signed_.serialNote << "\n";
  std::cerr << "signed: serial " << signed_.serial << ", expires " << signed_.expires << " (" << signed_.days
            << " days from now); re-sign before then\n";
  return 0;
}
