// A small HTTP peer of our own for what a stock server will not do: replies
// split across packets, late or missing replies, broken headers, bodies
// shorter or longer than announced, connections kept open or reset, a port
// that refuses. It records every byte each connection sent, and serves its
// connections one after the other on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace qmtest {

// What the server does on one connection once the request's empty line has
// arrived. Steps run in order; without a final Reset or HoldOpen the server
// closes the connection in an orderly way after the last step.
class Reply {
 public:
  enum class Kind { Write, Pause, Gate, Reset, HoldOpen, NextRequest };
  struct Step {
    Kind kind;
    std::string bytes;  // Write
    int value = 0;      // Pause: milliseconds; Gate: the gate's number
  };

  // One send call with these bytes, so they leave together.
  Reply& Write(std::string bytes);
  Reply& Pause(int ms);
  // Waits (at most 10 s) until the test opens this gate: lets a test hold the
  // next bytes back until the client has taken the previous ones.
  Reply& Gate(int number);
  // Aborts the connection: the client sees a reset, not an orderly close.
  Reply& Reset();
  // Leaves the connection open until the client closes it (at most 20 s).
  Reply& HoldOpen();
  // Waits (as for the first) until another request's empty line has arrived
  // on this connection: a client that kept it open to ask again.
  Reply& NextRequest();
  // Ends its side of the connection at once, before the request has
  // arrived: the client's first receive sees the end of the connection.
  static Reply CloseAtOnce();

  // The same reply as a client may meet it through a proxy or a slow link.
  enum class Shape {
    AsWritten,     // each Write one send call
    BytePerWrite,  // every byte a send call (and a segment) of its own
    HeadThenBody,  // the head, then 200 ms later the rest
  };
  Reply InShape(Shape shape) const;

  const std::vector<Step>& Steps() const { return steps_; }
  bool ReadsRequest() const { return readsRequest_; }

 private:
  std::vector<Step> steps_;
  bool readsRequest_ = true;
};

const char* ShapeName(Reply::Shape shape);
inline void PrintTo(Reply::Shape shape, std::ostream* os) { *os << ShapeName(shape); }
inline constexpr Reply::Shape kAllShapes[] = {Reply::Shape::AsWritten, Reply::Shape::BytePerWrite,
                                              Reply::Shape::HeadThenBody};

class FaultServer {
 public:
  // Listens on 127.0.0.1 at port, or at a port the system picks for 0.
  explicit FaultServer(uint16_t port = 0);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  uint16_t Port() const { return port_; }

  // Connection i gets replies[i], the last one repeating for later ones.
  void SetReplies(std::vector<Reply> replies);
  void OpenGate(int number);

  // Every byte each connection sent, in order of the connections.
  std::vector<std::string> Requests() const;
  int Connections() const;

  // The updater's outcome reports (POST /download/sno/report, direct or in
  // a proxy's absolute form) are kept apart from the script: each is
  // answered with this reply (204 No Content unless set), recorded in
  // Reports() and not counted among the connections above, so that a
  // script of checks and downloads serves the same connections whether or
  // not a report comes between. A report meets a reply that does not read
  // the request (CloseAtOnce) as any connection does.
  void SetReportReply(Reply reply);
  std::vector<std::string> Reports() const;
  // Waits (bounded) until the connection with this 0-based index has ended on
  // the server's side; false when the time ran out.
  bool WaitConnectionEnded(int index, int timeoutMs) const;

 private:
  void Serve();
  // True when the connection was an outcome report.
  bool Handle(int fd, size_t index);
  bool WaitGate(int number);

  int listenFd_ = -1;
  int wakeFd_[2] = {-1, -1};  // a pipe that interrupts the thread's waits
  uint16_t port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<Reply> replies_;
  std::vector<std::string> requests_;
  std::vector<std::string> reports_;
  Reply reportReply_ = Reply().Write("HTTP/1.1 204 No Content\r\nServer: nginx\r\nConnection: close\r\n\r\n");
  std::vector<bool> ended_;
  std::vector<int> openGates_;
};

// A bound port that does not listen: every connection to it is refused at
// once, as by a proxy that is not running.
class RefusingPort {
 public:
  // At port on 127.0.0.1, or at a port the system picks for 0.
  explicit RefusingPort(uint16_t port = 0);
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace qmtest
