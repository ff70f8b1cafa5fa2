#include "fake_windows/logon_sign_in.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/base64.h"
#include "platform/logon_sign_in.h"

extern char** environ;

struct LogonHandshake {
  pid_t pid = -1;
  int toHelper = -1;
  int fromHelper = -1;
  bool started = false;
};

namespace fake_windows {
namespace {

std::optional<Logon>& CurrentLogon() {
  static std::optional<Logon> logon;
  return logon;
}

constexpr const char* kHelper = "/usr/bin/ntlm_auth";

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One line of the helper's answer, without its LF; bounded by the length a
// token can have.
bool ReadLine(int fd, std::string* line) {
  line->clear();
  char c;
  while (line->size() < 64 * 1024) {
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
  return false;
}

LogonHandshake* Begin(const std::string& package, const std::string&) {
  const std::optional<Logon>& logon = CurrentLogon();
  if (package != "NTLM" || !logon || access(kHelper, X_OK) != 0) return nullptr;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string user = "--username=" + logon->user;
  const std::string password = "--password=" + logon->password;
  const std::string domain = "--domain=" + logon->domain;
  char* argv[] = {const_cast<char*>(kHelper), const_cast<char*>("--helper-protocol=ntlmssp-client-1"),
                  const_cast<char*>(user.c_str()), const_cast<char*>(password.c_str()),
                  const_cast<char*>(domain.c_str()), nullptr};
  auto* handshake = new LogonHandshake;
  const int spawned = posix_spawn(&handshake->pid, kHelper, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  handshake->toHelper = in[1];
  handshake->fromHelper = out[0];
  if (spawned != 0) {
    handshake->pid = -1;
    close(in[1]);
    close(out[0]);
    delete handshake;
    return nullptr;
  }
  return handshake;
}

// The helper's client protocol: "YR" for the first token, "TT <challenge>"
// for the answer; it replies "YR <token>", "KK <token>" or, with its last
// message, "AF <token>" (base64).
bool Step(LogonHandshake* handshake, const std::string& peerToken, std::string* token) {
  const std::string request = handshake->started ? "TT " + Base64Encode(peerToken) + "\n" : "YR\n";
  handshake->started = true;
  std::string line;
  if (!WriteAll(handshake->toHelper, request) || !ReadLine(handshake->fromHelper, &line)) return false;
  if (line.rfind("YR ", 0) != 0 && line.rfind("KK ", 0) != 0 && line.rfind("AF ", 0) != 0) return false;
  return Base64Decode(line.substr(3), token);
}

void End(LogonHandshake* handshake) {
  if (!handshake) return;
  close(handshake->toHelper);
  close(handshake->fromHelper);
  if (handshake->pid > 0) {
    kill(handshake->pid, SIGTERM);
    waitpid(handshake->pid, nullptr, 0);
  }
  delete handshake;
}

constexpr LogonSignInOps kDefaults{&Begin, &Step, &End};

}  // namespace

void SetLogon(const Logon& logon) { CurrentLogon() = logon; }
void ClearLogon() { CurrentLogon().reset(); }
void RestoreLogonSignInOps() { LogonSignIn() = kDefaults; }

}  // namespace fake_windows

LogonSignInOps& LogonSignIn() {
  static LogonSignInOps ops = fake_windows::kDefaults;
  return ops;
}
