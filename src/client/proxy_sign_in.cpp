#include "client/proxy_sign_in.h"

#include <algorithm>
#include <string>

#include "client/reply_gathering.h"
#include "client/reply_head.h"
#include "config/waits.h"
#include "platform/base64.h"
#include "platform/logon_sign_in.h"

namespace {

bool SameWord(const AnsiString& text, size_t at, const char* word) {
  for (size_t i = 0; word[i]; ++i) {
    if (at + i >= text.size()) return false;
    const char c = text[at + i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const char w = (word[i] >= 'A' && word[i] <= 'Z') ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (lower != w) return false;
  }
  return true;
}

AnsiString Trimmed(const AnsiString& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == AnsiString::npos) return AnsiString();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

ProxyOffer OfferOf(const AnsiString& value) {
  ProxyOffer offer;
  const size_t end = value.find_first_of(" \t");
  const AnsiString scheme = value.substr(0, end);
  offer.data = end == AnsiString::npos ? AnsiString() : Trimmed(value.substr(end));
  if (SameWord(scheme, 0, "negotiate") && scheme.size() == 9) offer.scheme = ProxyOffer::Scheme::kNegotiate;
  else if (SameWord(scheme, 0, "ntlm") && scheme.size() == 4) offer.scheme = ProxyOffer::Scheme::kNtlm;
  else if (SameWord(scheme, 0, "basic") && scheme.size() == 5) offer.scheme = ProxyOffer::Scheme::kBasic;
  return offer;
}

// NTLM's challenge in the 407 that answered the first leg; false when the
// proxy sent none.
bool NtlmChallenge(const AnsiString& head, std::string* challenge) {
  for (const ProxyOffer& offer : ProxyOffers(head)) {
    if (offer.scheme == ProxyOffer::Scheme::kNtlm && !offer.data.empty())
      return Base64Decode(offer.data, challenge) && !challenge->empty();
  }
  return false;
}

// The proxy keeps the connection open after the challenge only when the
// challenge says how long its body is and no header asks to close.
bool ConnectionKept(const AnsiString& head) {
  for (const char* name : {"Connection", "Proxy-Connection"}) {
    const AnsiString value = HeaderValue(head, name);
    if (SameWord(value, 0, "close")) return false;
  }
  return !HeaderValue(head, "Content-Length").empty();
}

class LogonHandshakeGuard {
 public:
  LogonHandshakeGuard(const AnsiString& package, const AnsiString& target)
      : handshake_(LogonSignIn().begin(package, target)) {}
  ~LogonHandshakeGuard() {
    if (handshake_) LogonSignIn().end(handshake_);
  }
  LogonHandshakeGuard(const LogonHandshakeGuard&) = delete;
  LogonHandshakeGuard& operator=(const LogonHandshakeGuard&) = delete;
  bool Started() const { return handshake_ != nullptr; }
  bool Step(const std::string& peer, std::string* token) {
    return handshake_ && LogonSignIn().step(handshake_, peer, token) && !token->empty();
  }

 private:
  LogonHandshake* handshake_;
};

bool SendWithLogon(const ProxySignInState& state, TCustomWinSocket* socket, const RequestSend& send) {
  const AnsiString host = state.proxy.substr(0, state.proxy.rfind(':'));
  LogonHandshakeGuard handshake(state.package, "HTTP/" + host);
  std::string token;
  if (!handshake.Step(std::string(), &token)) return false;
  // The scheme bears the package's name.
  const auto authorization = [&state](const std::string& message) {
    return "Proxy-Authorization: " + state.package + " " + Base64Encode(message) + "\r\n";
  };
  // Negotiate's first token is the whole proof where the package has a
  // ticket for the proxy (Kerberos): it goes with the exchange's own request,
  // whose reply is then the server's. A proxy that wants more (a package
  // that fell back to NTLM inside Negotiate) answers 407 and the exchange
  // ends as refused, leaving NTLM itself to try next.
  if (state.package == "Negotiate") {
    send(SignInLines{authorization(token), false});
    return true;
  }
  send(SignInLines{authorization(token), true});

  const uint32_t wait = CurrentWaits().socketMs;
  TWinSocketStream stream(socket, wait);
  std::string reply(kReplyHeadRoom, '\0');
  const int gathered = GatherReply(stream, reply.data(), kReplyHeadRoom, wait, WholeBodyArrived);
  reply.resize(static_cast<size_t>(gathered));
  const int headEnd = HeadEnd(reply);
  if (headEnd == 0 || !IsProxySignInRequest(reply)) return false;
  const AnsiString head = reply.substr(0, static_cast<size_t>(headEnd) + 1);
  std::string challenge;
  if (!ConnectionKept(head) || !WholeBodyArrived(reply.data(), gathered) ||
      !NtlmChallenge(head, &challenge))
    return false;
  if (!handshake.Step(challenge, &token)) return false;
  send(SignInLines{authorization(token), false});
  return true;
}

}  // namespace

std::vector<ProxyOffer> ProxyOffers(const AnsiString& head) {
  std::vector<ProxyOffer> offers;
  const int end = HeadEnd(head);
  const size_t limit = end > 0 ? static_cast<size_t>(end) : head.size();
  size_t line = head.find("\r\n");
  while (line != AnsiString::npos && line < limit) {
    const size_t start = line + 2;
    line = head.find("\r\n", start);
    const AnsiString text = head.substr(start, (line == AnsiString::npos ? head.size() : line) - start);
    constexpr char kName[] = "proxy-authenticate:";
    if (!SameWord(text, 0, kName)) continue;
    // One header may list several schemes, separated by commas, and a
    // scheme's parameters are separated by commas too: a piece that begins
    // with a name and "=" belongs to the scheme before it. Logon tokens end
    // in "=" padding, never with one inside.
    const AnsiString value = Trimmed(text.substr(sizeof kName - 1));
    size_t from = 0;
    while (from < value.size()) {
      size_t comma = value.find(',', from);
      AnsiString piece = Trimmed(value.substr(from, comma == AnsiString::npos ? AnsiString::npos : comma - from));
      // A comma inside Basic's parameters (realm="a, b") belongs to them.
      while (comma != AnsiString::npos && std::count(piece.begin(), piece.end(), '"') % 2 == 1) {
        const size_t next = value.find(',', comma + 1);
        piece = Trimmed(value.substr(from, next == AnsiString::npos ? AnsiString::npos : next - from));
        comma = next;
      }
      // A name=value piece is a parameter of the scheme before it.
      const size_t blank = piece.find_first_of(" \t"), equals = piece.find('=');
      const bool parameter = equals != AnsiString::npos && (blank == AnsiString::npos || equals < blank) &&
                             equals + 1 < piece.size() && piece[equals + 1] != '=';
      if (parameter && !offers.empty()) offers.back().data += ", " + piece;
      else if (!piece.empty()) offers.push_back(OfferOf(piece));
      if (comma == AnsiString::npos) break;
      from = comma + 1;
    }
  }
  return offers;
}

AnsiString BasicRealm(const AnsiString& data) {
  for (size_t at = 0; at < data.size(); ++at) {
    if (SameWord(data, at, "realm=") && (at == 0 || data[at - 1] == ' ' || data[at - 1] == ',')) {
      size_t from = at + 6;
      if (from < data.size() && data[from] == '"') {
        const size_t close = data.find('"', from + 1);
        return data.substr(from + 1, close == AnsiString::npos ? AnsiString::npos : close - from - 1);
      }
      return Trimmed(data.substr(from, data.find(',', from) - from));
    }
  }
  return AnsiString();
}

bool LogonSignInOffered(const AnsiString& package, const AnsiString& proxy) {
  LogonHandshakeGuard handshake(package, "HTTP/" + proxy.substr(0, proxy.rfind(':')));
  return handshake.Started();
}

AnsiString ProxyOf(const TClientSocket& socket) {
  if (!socket.Host.empty()) return AnsiString();
  return socket.Address + ":" + std::to_string(socket.Port);
}

bool SendSignedIn(ServerConnection& connection, TCustomWinSocket* socket, const RequestSend& send) {
  const ProxySignInState& state = connection.SignIn;
  const bool toThatProxy = connection.ClientSocket && !state.proxy.empty() &&
                           ProxyOf(*connection.ClientSocket) == state.proxy;
  if (!toThatProxy || state.way == ProxySignInState::Way::kNone) {
    send(SignInLines());
    return true;
  }
  if (state.way == ProxySignInState::Way::kBasic) {
    send(SignInLines{"Proxy-Authorization: Basic " + state.credentials + "\r\n", false});
    return true;
  }
  return SendWithLogon(state, socket, send);
}

void NoteSignInRequest(ServerConnection& connection, const AnsiString& head) {
  if (!connection.ClientSocket) return;
  const AnsiString proxy = ProxyOf(*connection.ClientSocket);
  if (proxy.empty()) return;  // the update server itself: no proxy asked
  if (proxy != connection.SignIn.proxy) connection.SignIn = ProxySignInState();
  connection.SignIn.proxy = proxy;
  connection.SignIn.challenge = head;
}
