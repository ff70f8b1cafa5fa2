#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/machine_reset.h"
#include "platform/socket_ops.h"

namespace {

// A listening socket on the loopback address with a port the system picked.
class LocalListener {
 public:
  LocalListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_, 4) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~LocalListener() { Stop(); }
  void Stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  uint16_t Port() const { return port_; }
  // The connection the client made; it is already queued, so this does not block.
  int Accept() { return ::accept(fd_, nullptr, nullptr); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

class SocketOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { qmtest::ResetMachine(); }
  void TearDown() override { qmtest::ResetMachine(); }
  const uint32_t loopback_ = htonl(INADDR_LOOPBACK);
};

TEST_F(SocketOpsTest, ExchangesBytesWithALocalPeer) {
  LocalListener listener;
  ASSERT_NE(listener.Port(), 0);
  std::string error;
  SocketHandle* client = Sockets().connect(loopback_, listener.Port(), &error);
  ASSERT_NE(client, nullptr) << error;
  int server = listener.Accept();
  ASSERT_GE(server, 0);

  ASSERT_TRUE(Sockets().send(client, "GET / HTTP/1.0\r\n", 16, &error)) << error;
  char got[32] = {};
  ssize_t n = 0;
  size_t total = 0;
  while (total < 16 && (n = ::recv(server, got + total, sizeof got - total, 0)) > 0) total += static_cast<size_t>(n);
  EXPECT_EQ(std::string(got, total), "GET / HTTP/1.0\r\n");

  EXPECT_EQ(Sockets().waitReadable(client, 20), 0);  // nothing sent yet: the bound passes

  ASSERT_EQ(::send(server, "ret=0", 5, 0), 5);
  ASSERT_EQ(Sockets().waitReadable(client, 10000), 1);
  char buffer[16] = {};
  EXPECT_EQ(Sockets().receive(client, buffer, sizeof buffer, &error), 5);
  EXPECT_EQ(std::string(buffer, 5), "ret=0");

  ::close(server);
  EXPECT_EQ(Sockets().waitReadable(client, 10000), 1);  // the close makes it readable
  EXPECT_EQ(Sockets().receive(client, buffer, sizeof buffer, &error), 0);
  Sockets().close(client);
}

TEST_F(SocketOpsTest, SendingToAClosedPeerFailsWithoutKillingTheProcess) {
  LocalListener listener;
  ASSERT_NE(listener.Port(), 0);
  std::string error;
  SocketHandle* client = Sockets().connect(loopback_, listener.Port(), &error);
  ASSERT_NE(client, nullptr) << error;
  ::close(listener.Accept());
  // The first sends may still be taken by the system; the reset then makes one fail.
  const std::string block(4096, 'x');
  bool failed = false;
  for (int attempt = 0; attempt < 100 && !failed; ++attempt) {
    failed = !Sockets().send(client, block.data(), block.size(), &error);
    if (!failed) Sockets().waitReadable(client, 10);
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(error.empty());
  Sockets().close(client);
}

TEST_F(SocketOpsTest, RefusedConnectReportsTheSystemsError) {
  uint16_t port;
  {
    LocalListener listener;
    port = listener.Port();
  }  // nobody listens there any more
  ASSERT_NE(port, 0);
  std::string error;
  EXPECT_EQ(Sockets().connect(loopback_, port, &error), nullptr);
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

TEST_F(SocketOpsTest, DottedAddressesFollowInetAddr) {
  struct Case {
    std::string text;
    uint32_t hostOrder;
  };
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001u},
      {"10.1.2.3", 0x0A010203u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"proxy.example", 0xFFFFFFFFu},
      {"", 0xFFFFFFFFu},
      {"1.2.3.256", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(ntohl(Sockets().inetAddr(c.text)), c.hostOrder) << c.text;
  EXPECT_EQ(Sockets().inetNtoa(htonl(0x0A010203u)), "10.1.2.3");
  EXPECT_EQ(Sockets().inetNtoa(Sockets().inetAddr("192.168.0.10")), "192.168.0.10");
}

TEST_F(SocketOpsTest, ResolvesNamesAndAddresses) {
  uint32_t address = 0;
  ASSERT_TRUE(Sockets().hostByName("localhost", &address));
  EXPECT_EQ(address, loopback_);
  ASSERT_TRUE(Sockets().hostByName("10.1.2.3", &address));  // a dotted text is its own entry
  EXPECT_EQ(ntohl(address), 0x0A010203u);
  EXPECT_TRUE(Sockets().hostByName("", &address));  // this computer
  EXPECT_FALSE(Sockets().hostByName("no-such-host.invalid", &address));

  uint32_t first = 0;
  ASSERT_TRUE(Sockets().hostByAddr(loopback_, &first));
  EXPECT_EQ(first, loopback_);
}

TEST_F(SocketOpsTest, WaitOnAnUnconnectedSocketEndsAtTheBound) {
  // A connect to a listener that never accepts still completes (the backlog takes
  // it); with no data the wait ends at its bound and says so.
  LocalListener listener;
  std::string error;
  SocketHandle* client = Sockets().connect(loopback_, listener.Port(), &error);
  ASSERT_NE(client, nullptr) << error;
  EXPECT_EQ(Sockets().waitReadable(client, 0), 0);
  Sockets().close(client);
  Sockets().close(nullptr);  // closing nothing is harmless
}

}  // namespace
