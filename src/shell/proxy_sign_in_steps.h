// The choice of how to sign in to a proxy that asked (a 407), one way after
// another, best first: the user's logon through the system's Negotiate, then
// its NTLM, where the proxy offers them; then Basic with what this user had
// remembered for that proxy; then Basic with what a person types, asked at
// most twice in a run (the second time because the first was refused). The
// unattended mode has no one to ask. A way the proxy refuses is not tried
// again in the run; remembered credentials it refuses are forgotten.
#pragma once

#include <optional>

#include "client/remembered_sign_in.h"
#include "context/update_context.h"
#include "shell/front_end.h"

class ProxySignInSteps {
 public:
  ProxySignInSteps(ServerConnection& connection, FrontEnd& frontEnd)
      : connection_(connection), frontEnd_(frontEnd) {}

  // After the proxy's request for sign-in: prepares the next way to sign in
  // to it; false when none is left.
  bool Next();
  // The exchange got through: what a person asked to have remembered, and
  // the proxy took, is remembered.
  void GotThrough();

 private:
  bool TryLogon(const char* package);
  bool TryBasic(const ProxyCredentials& credentials);

  ServerConnection& connection_;
  FrontEnd& frontEnd_;
  // What was tried at one proxy.
  struct Tried {
    AnsiString proxy;
    bool negotiate = false;
    bool ntlm = false;
    bool remembered = false;
    bool usingRemembered = false;
    bool basicRefused = false;
    int asked = 0;
    std::optional<ProxyCredentials> toRemember;
  };
  Tried tried_;
};

// A person is asked at most this often in a run.
inline constexpr int kMostSignInQuestions = 2;
