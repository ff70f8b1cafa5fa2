#include "server_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>

#include "durable_files.h"
#include "pack_commands.h"
#include "release_folders.h"
#include "rollout_config.h"
#include "whole_files.h"

namespace {

const char* const kStateFiles[] = {"nginx.conf",   "listen.conf",           "reply.conf",
                                   "rollout.conf", "rollout-releases.conf", kWatchHaltFile};
// The files a state includes by their names, each once.
const char* const kIncludedFiles[] = {"rollout.conf", "listen.conf", "reply.conf"};
constexpr char kReleasesPath[] = "www/releases/";

bool IsLink(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_symlink(path, error);
}

std::string LinkTarget(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  return error ? std::string() : target.string();
}

// The state number of a name in conf/states ("7"); 0 for any other name.
unsigned long StateNumber(const std::string& name) {
  if (name.empty() || name.size() > 9 || name[0] == '0') return 0;
  for (char c : name)
    if (c < '0' || c > '9') return 0;
  return std::stoul(name);
}

// The release folders a state's rollout-releases.conf names.
void AddNamedReleases(const std::string& releasesConf, std::set<std::string>* names) {
  for (size_t at = 0; (at = releasesConf.find(kReleasesPath, at)) != std::string::npos;) {
    at += sizeof kReleasesPath - 1;
    const size_t end = releasesConf.find_first_of(";\n", at);
    names->insert(releasesConf.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
}

void RemoveOrTell(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) {
    std::cerr << "quillmoor-pack: note: cannot remove " << path.string() << ", which serves no more: "
              << error.message() << "; remove it by hand\n";
  }
}

}  // namespace

std::string NginxConfForState(const std::string& nginxConf, const std::string& stateFolder) {
  std::istringstream lines(nginxConf);
  std::string out, line;
  std::map<std::string, int> found;
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(" \t");
    const std::string text = start == std::string::npos ? "" : line.substr(start);
    if (text.rfind("include ", 0) == 0 && text.back() == ';') {
      const std::string path = text.substr(8, text.size() - 9);
      const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
      const bool ownFile = path == name || (path.rfind("states/", 0) == 0 && path.find('/', 7) == path.size() - name.size() - 1);
      for (const char* included : kIncludedFiles) {
        if (ownFile && name == included) {
          line = line.substr(0, start) + "include " + stateFolder + name + ";";
          ++found[name];
        }
      }
    }
    out += line + "\n";
  }
  for (const char* included : kIncludedFiles) {
    if (found[included] != 1) {
      throw PackError(std::string("the live nginx.conf does not include ") + included +
                      " once; nothing was changed. Prepare the folder again with deploy/nginx/prepare-prefix.sh");
    }
  }
  return out;
}

ServerFolder::ServerFolder(const std::filesystem::path& server, bool forChange)
    : server_(server), conf_(server / "conf") {
  std::error_code error;
  const std::string notAServerFolder =
      server.string() + " is not a server folder with a rollout switch (conf/nginx.conf and its rollout.conf): "
      "prepare it with deploy/nginx/prepare-prefix.sh first";
  if (!std::filesystem::exists(conf_ / "nginx.conf", error)) throw PackError(notAServerFolder);
  if (forChange) {
    lock_ = ::open((conf_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_ < 0) throw PackError("cannot open " + (conf_ / ".lock").string() + ": " + std::strerror(errno));
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
      throw PackError("another quillmoor-pack rollout or prepare-prefix.sh is changing " + server.string() +
                      "; nothing was changed: run this again once it has ended");
    }
  }
  laidOutBeforeStates_ = !IsLink(conf_ / "nginx.conf");
  std::filesystem::path liveFolder = conf_;
  if (!laidOutBeforeStates_) {
    const std::string target = LinkTarget(conf_ / "live");
    liveState_ = target.rfind("states/", 0) == 0 ? target.substr(7) : "";
    if (StateNumber(liveState_) == 0) {
      throw PackError((conf_ / "live").string() + " does not name a state in conf/states; nothing was changed. "
                      "Prepare the folder again with deploy/nginx/prepare-prefix.sh");
    }
    liveFolder = conf_ / target;
  }
  for (const char* name : kStateFiles) {
    std::string text;
    if (std::filesystem::exists(liveFolder / name, error)) {
      if (!ReadWholeFile(liveFolder / name, &text)) throw PackError("cannot read " + (liveFolder / name).string());
      live_[name] = text;
    }
  }
  if (live_.count("rollout.conf") == 0) throw PackError(notAServerFolder);
  for (const auto& entry : std::filesystem::directory_iterator(conf_ / "states", error)) {
    next_ = std::max(next_, StateNumber(entry.path().filename().string()) + 1);
  }
}

ServerFolder::~ServerFolder() {
  if (lock_ >= 0) ::close(lock_);
}

std::string ServerFolder::Live(const std::string& name) const {
  const auto found = live_.find(name);
  return found == live_.end() ? std::string() : found->second;
}

void ServerFolder::EnsureLink(const std::string& name) {
  if (LinkTarget(conf_ / name) != "live/" + name) LinkOver("live/" + name, conf_ / name);
}

void ServerFolder::SwitchTo(const std::map<std::string, std::string>& files, const std::set<std::string>& dropped) {
  const std::filesystem::path states = conf_ / "states";
  const std::string number = std::to_string(next_);
  std::map<std::string, std::string> state = live_;
  state["nginx.conf"] = NginxConfForState(live_.at("nginx.conf"), NextStateFolder());
  for (const auto& [name, text] : files) state[name] = text;
  for (const std::string& name : dropped) state.erase(name);

  std::error_code error;
  if (!std::filesystem::is_directory(states, error)) MakeFolder(states);
  // A state left half made by a run that was stopped is this tool's own.
  const std::filesystem::path temporary = states / (number + ".new");
  std::filesystem::remove_all(temporary, error);
  if (error) throw PackError("cannot remove " + temporary.string() + ": " + error.message());
  MakeFolder(temporary);
  for (const auto& [name, text] : state) WriteFileDurably(temporary / name, text);
  SyncFolder(temporary);
  RenameOver(temporary, states / number);

  // The switch. Before states, conf/live is new and read by nobody yet, and
  // conf/listen.conf, read by the old nginx.conf, turns to the same listen
  // directives in the new state; the rename of conf/nginx.conf is the switch.
  LinkOver("states/" + number, conf_ / "live");
  EnsureLink("listen.conf");
  EnsureLink("nginx.conf");
  RemoveWhatServesNoMore();
}

void ServerFolder::RemoveWhatServesNoMore() {
  const std::string previous = liveState_;
  const std::string live = std::to_string(next_);
  std::set<std::string> namedReleases;
  AddNamedReleases(Live("rollout-releases.conf"), &namedReleases);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(conf_ / "states", error)) {
    const std::string name = entry.path().filename().string();
    if (name == live) {
      std::string text;
      if (ReadWholeFile(entry.path() / "rollout-releases.conf", &text)) AddNamedReleases(text, &namedReleases);
    } else if (name != previous) {
      RemoveOrTell(entry.path());
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(ReleasesFolder(server_), error)) {
    if (namedReleases.count(entry.path().filename().string()) == 0) RemoveOrTell(entry.path());
  }
  // A folder laid out before states: its files are read by nobody now. Its
  // release folders stay until the next switch, for the nginx not reloaded.
  if (laidOutBeforeStates_) {
    for (const char* name : {"reply.conf", "rollout.conf", "rollout-releases.conf"}) RemoveOrTell(conf_ / name);
  }
}
