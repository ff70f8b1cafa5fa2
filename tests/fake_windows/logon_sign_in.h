// The signed-in user of the fake Windows machine, for logon sign-in to a
// proxy. The host has no Windows logon: a test says who is signed in, and
// Samba's ntlm_auth (as an NTLM client given that name and password) plays
// the system's NTLM package. There is no Negotiate package.
#pragma once

#include <string>

namespace fake_windows {

struct Logon {
  std::string domain;
  std::string user;
  std::string password;
};

// From now on NTLM signs in as logon; until then (and after ClearLogon) no
// one is signed in and there is no logon sign-in at all.
void SetLogon(const Logon& logon);
void ClearLogon();
void RestoreLogonSignInOps();

}  // namespace fake_windows
