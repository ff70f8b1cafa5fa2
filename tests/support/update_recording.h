// What an update did on the wire and, in the same order, what it showed:
// every connection attempt and every send call per connection, every
// receive, the calls of the recording front end, and the package at the
// moment the installation takes it (its first step asks for the current
// folder). Recorded through the sockets' and files' tables only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/update_context.h"
#include "support/recording_front_end.h"

namespace qmtest {

struct ConnectAttempt {
  std::string target;  // "127.0.0.1:80"
  bool connected;
};

class UpdateRecording {
 public:
  // Empties the record and puts the recording entries into Sockets() and
  // Files(), over the entries in force.
  void Record();
  // The run whose hand-over is watched; nullptr: none.
  void Watch(UpdateContext* context);
  // Adds the front end's calls to the timeline.
  void Hear(RecordingFrontEnd& frontEnd);
  // Starts the timeline afresh: what start-up showed is not the command's.
  void ClearTimeline();

  const std::vector<ConnectAttempt>& Connects() const;
  // The send calls of each connection that was made, in order.
  const std::vector<std::vector<std::string>>& Sends() const;
  // Up to the start of the installation: the front end's calls
  // ("main window hidden", "progress 12", "messages", "tell <caption>", ...),
  // "receive <result>" for every receive, and "package handed over" where
  // the download hands the package to the installation.
  const std::vector<std::string>& Timeline() const;
  // The package the installation was handed when it began; nothing when
  // it did not.
  const std::optional<std::string>& HandedOver() const;

  // Called on the program's thread for every timeline entry, and after every
  // receive with the bytes received: lets a test open a server's gate.
  void OnTimeline(std::function<void(const std::string&)> hook);
  void OnReceive(std::function<void(int connection, int bytes)> hook);
};

}  // namespace qmtest
