#include "shell/proxy_sign_in_steps.h"

#include <vector>

#include "client/proxy_sign_in.h"
#include "platform/base64.h"

namespace {

bool Offered(const std::vector<ProxyOffer>& offers, ProxyOffer::Scheme scheme, AnsiString* data = nullptr) {
  for (const ProxyOffer& offer : offers) {
    if (offer.scheme != scheme) continue;
    if (data) *data = offer.data;
    return true;
  }
  return false;
}

}  // namespace

bool ProxySignInSteps::TryLogon(const char* package) {
  ProxySignInState& state = connection_.SignIn;
  state.way = ProxySignInState::Way::kLogon;
  state.package = package;
  state.credentials.clear();
  return true;
}

bool ProxySignInSteps::TryBasic(const ProxyCredentials& credentials) {
  ProxySignInState& state = connection_.SignIn;
  state.way = ProxySignInState::Way::kBasic;
  state.package.clear();
  state.credentials = Base64Encode(credentials.user + ":" + credentials.password);
  return true;
}

bool ProxySignInSteps::Next() {
  ProxySignInState& state = connection_.SignIn;
  if (state.proxy.empty()) return false;  // no proxy asked
  // Another proxy of a script's list asked: its ways are all new.
  if (state.proxy != tried_.proxy) tried_ = Tried{state.proxy};
  if (state.way == ProxySignInState::Way::kBasic) {
    tried_.basicRefused = true;
    if (tried_.usingRemembered) ForgetProxyCredentials(state.proxy);
    tried_.usingRemembered = false;
    tried_.toRemember.reset();
  }
  const std::vector<ProxyOffer> offers = ProxyOffers(state.challenge);
  if (!tried_.negotiate && Offered(offers, ProxyOffer::Scheme::kNegotiate)) {
    tried_.negotiate = true;
    if (LogonSignInOffered("Negotiate", state.proxy)) return TryLogon("Negotiate");
  }
  if (!tried_.ntlm && Offered(offers, ProxyOffer::Scheme::kNtlm)) {
    tried_.ntlm = true;
    if (LogonSignInOffered("NTLM", state.proxy)) return TryLogon("NTLM");
  }
  AnsiString basic;
  if (Offered(offers, ProxyOffer::Scheme::kBasic, &basic)) {
    if (!tried_.remembered) {
      tried_.remembered = true;
      ProxyCredentials remembered;
      if (RecallProxyCredentials(state.proxy, &remembered)) {
        tried_.usingRemembered = true;
        return TryBasic(remembered);
      }
    }
    if (tried_.asked < kMostSignInQuestions) {
      ++tried_.asked;
      ProxySignInQuestion question;
      question.proxy = state.proxy;
      question.realm = BasicRealm(basic);
      question.refused = tried_.basicRefused;
      question.canRemember = CanRememberProxyCredentials();
      ProxySignInAnswer answer;
      if (frontEnd_.AskProxySignIn(question, &answer)) {
        ProxyCredentials given{answer.user, answer.password};
        if (answer.remember) tried_.toRemember = given;
        return TryBasic(given);
      }
      tried_.asked = kMostSignInQuestions;  // cancelled: not asked again in this run
    }
  }
  state.way = ProxySignInState::Way::kNone;
  state.package.clear();
  state.credentials.clear();
  return false;
}

void ProxySignInSteps::GotThrough() {
  if (tried_.toRemember && connection_.SignIn.way == ProxySignInState::Way::kBasic)
    RememberProxyCredentials(connection_.SignIn.proxy, *tried_.toRemember);
  tried_.toRemember.reset();
}
