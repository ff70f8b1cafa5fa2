// Signing in to Squid as a company's proxy asks for it: Basic through its
// stock helper (basic_ncsa_auth) with a name and password a person types or
// had remembered, NTLM through Squid's test helper (ntlm_fake_auth, which
// takes any NTLM user) with the fake Windows' logon played by Samba's
// ntlm_auth. The whole update goes through the proxy once signed in; what a
// person types goes to that proxy only, and never into the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/remembered_sign_in.h"
#include "fake_windows/logon_sign_in.h"
#include "fake_windows/user_secrets.h"
#include "platform/base64.h"
#include "integration/unattended_fixture.h"
#include "support/recording_front_end.h"

namespace qmtest {
namespace {

constexpr uint16_t kSquidPort = 3128;
const std::string kProxy = "127.0.0.1:3128";

const std::string kProxySettings =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
    "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:3128\"\r\n";

std::vector<std::string> Targets(const std::vector<ConnectAttempt>& connects) {
  std::vector<std::string> targets;
  for (const ConnectAttempt& attempt : connects) targets.push_back(attempt.target);
  return targets;
}

class ProxySignInTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    fake_windows::ClearLogon();
    LoadRegFixture("installed_later.reg");
    ApplyReg(kProxySettings);
  }
  void TearDown() override {
    fake_windows::ClearLogon();
    fake_windows::RestoreUserSecretsOps();
    UpdateTest::TearDown();
  }

  std::string Version() { return StoredText(RegRoot::LocalMachine, kSettings, "Version"); }

  // The questions the window asked, as the recording front end wrote them.
  std::vector<std::string> Questions() {
    std::vector<std::string> asked;
    for (const std::string& call : frontEnd().Calls())
      if (call.rfind("sign-in ", 0) == 0) asked.push_back(call);
    return asked;
  }

  // A person who types these, one pair per question, and then cancels.
  void Types(std::vector<ProxyCredentials> answers, bool remember = false) {
    BeforePress([this, answers, remember] { Answer(answers, remember); });
  }
  void Answer(std::vector<ProxyCredentials> answers, bool remember) {
    frontEnd().AnswerProxySignIn([answers, remember, next = size_t{0}](const ProxySignInQuestion& question,
                                                                       ProxySignInAnswer* answer) mutable {
      EXPECT_EQ(question.proxy, kProxy);
      if (next == answers.size()) return false;
      answer->user = answers[next].user;
      answer->password = answers[next].password;
      answer->remember = remember;
      ++next;
      return true;
    });
  }

  Peers peers_;
};

// What a person types, and what comes of it, against Squid asking for Basic.
TEST_F(ProxySignInTest, BasicWithWhatAPersonTypes) {
  struct Case {
    const char* name;
    std::vector<std::pair<bool, bool>> typed;  // (name right, password right) per question
    bool installed;
    std::vector<std::string> questions;
  };
  const std::string first = "sign-in " + kProxy + " refused=0", again = "sign-in " + kProxy + " refused=1";
  const Case cases[] = {
      {"right at once", {{true, true}}, true, {first}},
      {"a wrong password, then right", {{true, false}, {true, true}}, true, {first, again}},
      {"wrong twice: not asked a third time", {{false, true}, {true, false}, {true, true}}, false, {first, again}},
      {"cancelled", {}, false, {first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    LoadRegFixture("installed_later.reg");
    ApplyReg(kProxySettings);
    // Nothing on port 80 when the sign-in fails: the direct way, tried last,
    // finds nothing either, and the person is told what the proxy wants.
    if (c.installed) ServeWithNginx(peers_, Release());
    SquidProxy squid(kSquidPort);
    std::vector<ProxyCredentials> typed;
    for (const auto& [userRight, passwordRight] : c.typed)
      typed.push_back({squid.Credentials().user + (userRight ? "" : "x"),
                       squid.Credentials().password + (passwordRight ? "" : "x")});
    Types(typed);

    RunOutcome outcome = RunUpdate();

    EXPECT_EQ(Questions(), c.questions);
    if (c.installed) {
      EXPECT_EQ(Version(), "2.10");
      EXPECT_EQ(Boxes(), std::vector<std::string>{}) << Boxes().front();
      // Every exchange went through the proxy, under the name typed.
      for (const std::string& target : Targets(Connects())) EXPECT_EQ(target, kProxy);
      EXPECT_TRUE(squid.WaitAccessLog(" " + squid.Credentials().user + " HIER_DIRECT/127.0.0.1 "))
          << squid.AccessLog();
      peers_.nginx.reset();
    } else {
      EXPECT_EQ(Version(), "1.00");
      EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kCaptionNotice) + "|" + kProxySignInRequired});
      // The first try, one per answer given, then once directly.
      const size_t answered = std::min(c.typed.size(), c.questions.size());
      const std::vector<std::string> targets = Targets(Connects());
      ASSERT_EQ(targets.size(), 1 + answered + 1) << ::testing::PrintToString(targets);
      for (size_t i = 0; i + 1 < targets.size(); ++i) EXPECT_EQ(targets[i], kProxy);
      EXPECT_EQ(targets.back(), "127.0.0.1:80");
    }
    EXPECT_FALSE(outcome.socketActive);
  }
}

// Where Squid offers NTLM first, the user's logon is tried before anyone is
// asked: the request goes with the package's first token on a connection
// kept open, and Squid's challenge comes back on it. Squid's test helper
// (ntlm_fake_auth, the only NTLM helper that runs without a domain) sends a
// challenge whose target name lies at offset 0xAAAAAAAE, past its end; the
// NTLM client refuses it (Samba's, which plays the system's package here,
// with NT_STATUS_INVALID_PARAMETER), and the updater goes on to Basic, as
// it does without a logon, where no connection is opened for NTLM at all.
TEST_F(ProxySignInTest, NtlmWithTheLogonIsTriedFirstThenBasic) {
  for (const bool signedIn : {true, false}) {
    SCOPED_TRACE(signedIn ? "a logon" : "no logon");
    StartAgain();
    LoadRegFixture("installed_later.reg");
    ApplyReg(kProxySettings);
    ServeWithNginx(peers_, Release());
    SquidProxy::Options options;
    options.ntlm = true;
    SquidProxy squid(kSquidPort, options);
    if (signedIn) fake_windows::SetLogon({"WORKGROUP", "hanako", "any password"});
    else fake_windows::ClearLogon();
    Types({{squid.Credentials().user, squid.Credentials().password}});

    RunUpdate();

    EXPECT_EQ(Version(), "2.10");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Questions(), std::vector<std::string>{"sign-in " + kProxy + " refused=0"});
    const std::vector<std::string> targets = Targets(Connects());
    for (const std::string& target : targets) EXPECT_EQ(target, kProxy);
    // The check without sign-in, [the NTLM handshake,] the check with
    // Basic, the download, the report.
    EXPECT_EQ(targets.size(), signedIn ? 5u : 4u) << ::testing::PrintToString(targets);
    ASSERT_TRUE(squid.WaitAccessLog(" " + squid.Credentials().user + " HIER_DIRECT/")) << squid.AccessLog();
    const std::string log = squid.AccessLog();
    size_t denied = 0;
    for (size_t at = log.find(" TCP_DENIED/407 "); at != std::string::npos; at = log.find(" TCP_DENIED/407 ", at + 1))
      ++denied;
    EXPECT_EQ(denied, signedIn ? 2u : 1u) << log;
    peers_.nginx.reset();
  }
}

// Remembered at the person's wish, sealed for this user: the next run signs
// in without a question. What the proxy refuses is forgotten, and the person
// is asked again, told that it was refused.
TEST_F(ProxySignInTest, RememberedForTheNextRunAndForgottenWhenRefused) {
  ServeWithNginx(peers_, Release());
  SquidProxy squid(kSquidPort);
  const ProxyCredentials right{squid.Credentials().user, squid.Credentials().password};
  Types({right}, /*remember=*/true);
  RunUpdate();
  ASSERT_EQ(Version(), "2.10");

  RegValue stored;
  ASSERT_TRUE(fake_windows::TheMemoryRegistry().GetValue(RegRoot::CurrentUser, kRememberedSignInKey, kProxy, &stored));
  EXPECT_EQ(stored.type, RegType::Binary);
  EXPECT_EQ(stored.data.find(right.password), std::string::npos) << "the password is kept in plain text";
  EXPECT_EQ(stored.data.find(right.user), std::string::npos) << "the name is kept in plain text";

  // The next run on the same machine: 1.00 installed again, what this user
  // had remembered still there, no one to answer.
  StartAgain();
  LoadRegFixture("installed_later.reg");
  ApplyReg(kProxySettings);
  ASSERT_TRUE(Registry().set(Registry().open(RegRoot::CurrentUser, kRememberedSignInKey, RegAccess::All, true),
                             kProxy, stored));
  Types({});
  RunUpdate();
  EXPECT_EQ(Questions(), std::vector<std::string>{});
  EXPECT_EQ(Version(), "2.10");

  // The password changed at the proxy: what was remembered is refused.
  StartAgain();
  LoadRegFixture("installed_later.reg");
  ApplyReg(kProxySettings);
  ASSERT_TRUE(RememberProxyCredentials(kProxy, {right.user, "an old password"}));
  Types({right});
  RunUpdate();
  EXPECT_EQ(Questions(), std::vector<std::string>{"sign-in " + kProxy + " refused=1"});
  EXPECT_EQ(Version(), "2.10");
  ProxyCredentials recalled;
  EXPECT_FALSE(RecallProxyCredentials(kProxy, &recalled)) << recalled.password;
}

// A system without data protection offers no remembering at all.
TEST_F(ProxySignInTest, NothingIsRememberedWhereNothingCanBeSealed) {
  fake_windows::SetDataProtectionPresent(false);
  ServeWithNginx(peers_, Release());
  SquidProxy squid(kSquidPort);
  bool offered = true;
  BeforePress([&] {
    frontEnd().AnswerProxySignIn([&](const ProxySignInQuestion& question, ProxySignInAnswer* answer) {
      offered = question.canRemember;
      answer->user = squid.Credentials().user;
      answer->password = squid.Credentials().password;
      answer->remember = true;
      return true;
    });
  });
  RunUpdate();
  EXPECT_EQ(Version(), "2.10");
  EXPECT_FALSE(offered);
  RegValue stored;
  EXPECT_FALSE(fake_windows::TheMemoryRegistry().GetValue(RegRoot::CurrentUser, kRememberedSignInKey, kProxy, &stored));
}

// The unattended mode asks no one: without a logon or remembered
// credentials it ends with its own exit code and changes nothing; with
// remembered ones it installs, and the log holds neither name nor password.
class UnattendedProxySignIn : public UnattendedRun {
 protected:
  void SetUp() override {
    UnattendedRun::SetUp();
    fake_windows::ClearLogon();
    ApplyReg(kProxySettings);
  }
  void TearDown() override {
    fake_windows::RestoreUserSecretsOps();
    UnattendedRun::TearDown();
  }
  Peers peers_;
};

TEST_F(UnattendedProxySignIn, EndsWithItsExitCodeOrSignsInWithWhatWasRemembered) {
  SquidProxy squid(kSquidPort);
  const qmtest::Machine before = Observed();
  EXPECT_EQ(Run("/update " + std::string(kLogSwitch)), 32);
  EXPECT_EQ(Observed(), before);
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "end|32");
  EXPECT_NE(std::find(log.begin(), log.end(), "proxy-sign-in-required|" + OnLogLine(kProxySignInRequired)), log.end())
      << ::testing::PrintToString(log);

  ServeWithNginx(peers_, Release());
  ASSERT_TRUE(RememberProxyCredentials(kProxy, {squid.Credentials().user, squid.Credentials().password}));
  const int code = Run("/update " + std::string(kLogSwitch));
  EXPECT_EQ(code, 12);
  EXPECT_EQ(RegistryText("Version"), "2.10");
  const std::string text = ReadHostFile(logs_.Path() / "quillmoor.log");
  EXPECT_EQ(text.find(squid.Credentials().password), std::string::npos);
  EXPECT_EQ(text.find(Base64Encode(squid.Credentials().user + ":" + squid.Credentials().password)), std::string::npos);
}

// NTLM's two legs on one connection, against a proxy of our own that plays
// them exactly (Squid's only NTLM helper that needs no domain sends a
// challenge no NTLM client takes): the first leg asks to keep the
// connection open and carries the package's first message; the challenge
// (a whole NTLM challenge with its target information) is read to the end
// of its body; the second leg, on the same connection, carries the
// package's answer and is framed as the check always is. A challenge the
// proxy means to close after ends the scheme before its second leg.
std::string Le16(uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }
std::string Le32(uint32_t value) { return Le16(static_cast<uint16_t>(value & 0xFFFF)) + Le16(static_cast<uint16_t>(value >> 16)); }
std::string Utf16(const std::string& ascii) {
  std::string wide;
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

// An NTLM challenge message as a Windows server sends it: target name and
// target information (domain and computer names, then the end) in its
// payload, at the offsets its fields name.
std::string NtlmChallenge() {
  const std::string target = Utf16("QMTEST");
  const std::string info = Le16(2) + Le16(static_cast<uint16_t>(target.size())) + target + Le16(1) +
                           Le16(10) + Utf16("PROXY") + Le16(0) + Le16(0);
  const uint32_t flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000 | 0x00080000 |
                         0x00800000 | 0x20000000 | 0x80000000;
  const uint32_t header = 48;
  return std::string("NTLMSSP\0", 8) + Le32(2) + Le16(static_cast<uint16_t>(target.size())) +
         Le16(static_cast<uint16_t>(target.size())) + Le32(header) + Le32(flags) + "\x01\x23\x45\x67\x89\xAB\xCD\xEF" +
         std::string(8, '\0') + Le16(static_cast<uint16_t>(info.size())) + Le16(static_cast<uint16_t>(info.size())) +
         Le32(header + static_cast<uint32_t>(target.size())) + target + info;
}

std::string ProxyRefusal(const std::string& authenticate, const std::string& connection) {
  const std::string body = "<html>sign in</html>";
  return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + authenticate +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: " + connection + "\r\n\r\n" + body;
}

// The requests one connection carried, each up to its empty line.
std::vector<std::string> RequestsOn(const std::string& bytes) {
  std::vector<std::string> requests;
  for (size_t from = 0, end; (end = bytes.find("\r\n\r\n", from)) != std::string::npos; from = end + 4)
    requests.push_back(bytes.substr(from, end + 4 - from));
  return requests;
}

class NtlmLegs : public UnsignedUpdateTest {
 protected:
  void SetUp() override {
    UnsignedUpdateTest::SetUp();
    fake_windows::SetLogon({"WORKGROUP", "hanako", "any password"});
    LoadRegFixture("installed_later.reg");
    ApplyReg("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
             "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:8888\"\r\n");
  }
  void TearDown() override {
    fake_windows::ClearLogon();
    UnsignedUpdateTest::TearDown();
  }
};

TEST_F(NtlmLegs, BothLegsGoOnOneConnectionAndTheSecondIsTheCheck) {
  FaultServer proxy(8888);
  const std::string upToDate = PlainReply(VersionBody("0", "1.00", "1.00"));
  proxy.SetReplies({
      Reply().Write(ProxyRefusal("NTLM", "close")),
      Reply().Write(ProxyRefusal("NTLM " + Base64Encode(NtlmChallenge()), "keep-alive")).NextRequest().Write(upToDate),
  });

  RunUpdate();

  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kCaptionConfirm) + "|" + kUpToDatePrefix + "1.00" +
                                              kUpToDateSuffix});
  EXPECT_EQ(Targets(Connects()), (std::vector<std::string>{"127.0.0.1:8888", "127.0.0.1:8888"}));
  const std::vector<std::string> connections = proxy.Requests();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].find("Proxy-Authorization"), std::string::npos) << connections[0];
  const std::vector<std::string> legs = RequestsOn(connections[1]);
  ASSERT_EQ(legs.size(), 2u) << connections[1];
  const std::string check = "POST http://127.0.0.1/download/sno/?SID=HB-0042&Ver=1.00 HTTP/1.0\r\n";
  for (const std::string& leg : legs) EXPECT_TRUE(leg.starts_with(check)) << leg;
  // Type 1, then type 3 (base64 of "NTLMSSP\0" and the type).
  EXPECT_NE(legs[0].find("\r\nProxy-Connection: Keep-Alive\r\nProxy-Authorization: NTLM TlRMTVNTUAABAAAA"),
            std::string::npos) << legs[0];
  EXPECT_NE(legs[1].find("\r\nProxy-Authorization: NTLM TlRMTVNTUAADAAAA"), std::string::npos) << legs[1];
  EXPECT_EQ(legs[1].find("Proxy-Connection"), std::string::npos) << legs[1];
}

TEST_F(NtlmLegs, AChallengeTheProxyClosesAfterEndsTheScheme) {
  FaultServer proxy(8888);
  RefusingPort server(80);
  proxy.SetReplies({
      Reply().Write(ProxyRefusal("NTLM", "close")),
      Reply().Write(ProxyRefusal("NTLM " + Base64Encode(NtlmChallenge()), "close")),
  });

  RunUpdate();

  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kCaptionNotice) + "|" + kProxySignInRequired});
  const std::vector<std::string> connections = proxy.Requests();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(RequestsOn(connections[1]).size(), 1u) << connections[1];
  EXPECT_EQ(Targets(Connects()), (std::vector<std::string>{"127.0.0.1:8888", "127.0.0.1:8888", "127.0.0.1:80"}));
}

}  // namespace
}  // namespace qmtest
