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
  if (state.way == ProxySignInState::Way::kBasic) {
    basicRefused_ = true;
    if (usingRemembered_) ForgetProxyCredentials(state.proxy);
    usingRemembered_ = false;
    toRemember_.reset();
  }
  const std::vector<ProxyOffer> offers = ProxyOffers(state.challenge);
  if (!negotiateTried_ && Offered(offers, ProxyOffer::Scheme::kNegotiate)) {
    negotiateTried_ = true;
    if (LogonSignInOffered("Negotiate", state.proxy)) return TryLogon("Negotiate");
  }
  if (!ntlmTried_ && Offered(offers, ProxyOffer::Scheme::kNtlm)) {
    ntlmTried_ = true;
    if (LogonSignInOffered("NTLM", state.proxy)) return TryLogon("NTLM");
  }
  AnsiString basic;
  if (Offered(offers, ProxyOffer::Scheme::kBasic, &basic)) {
    if (!rememberedTried_) {
      rememberedTried_ = true;
      ProxyCredentials remembered;
      if (RecallProxyCredentials(state.proxy, &remembered)) {
        usingRemembered_ = true;
        return TryBasic(remembered);
      }
    }
    if (asked_ < kMostSignInQuestions) {
      ++asked_;
      ProxySignInQuestion question;
      question.proxy = state.proxy;
      question.realm = BasicRealm(basic);
      question.refused = basicRefused_;
      question.canRemember = CanRememberProxyCredentials();
      ProxySignInAnswer answer;
      if (frontEnd_.AskProxySignIn(question, &answer)) {
        ProxyCredentials given{answer.user, answer.password};
        if (answer.remember) toRemember_ = given;
        return TryBasic(given);
      }
      asked_ = kMostSignInQuestions;  // cancelled: not asked again in this run
    }
  }
  state.way = ProxySignInState::Way::kNone;
  state.package.clear();
  state.credentials.clear();
  return false;
}

void ProxySignInSteps::GotThrough() {
  if (toRemember_ && connection_.SignIn.way == ProxySignInState::Way::kBasic)
    RememberProxyCredentials(connection_.SignIn.proxy, *toRemember_);
  toRemember_.reset();
}
