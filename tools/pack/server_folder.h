// A server folder of deploy/nginx (nginx's prefix), as the rollout commands
// and deploy/nginx/prepare-prefix.sh change it: each change is a whole new
// state of the configuration, made beside the live one and switched to in
// one rename(2) of a link.
//
//   conf/nginx.conf  -> live/nginx.conf    what nginx -c reads
//   conf/listen.conf -> live/listen.conf   for whoever adds to it
//   conf/live        -> states/<N>         the live state
//   conf/states/<N>/  nginx.conf, listen.conf, reply.conf, rollout.conf and,
//                     with a rollout, rollout-releases.conf, and after a
//                     halt by rollout watch, its note (rollout_config.h)
//   www/releases/<name>/download/c007/    a release's packages, never changed
//                                         once in place (release_folders.h)
//
// A state's nginx.conf includes its own files by their state's path
// ("include states/7/reply.conf;"), so nginx, at a (re)load, passes through
// the link once, when it opens conf/nginx.conf, and reads one state whole
// whenever the switch happens. A state names its packages by their release
// folder, so between reloads the configuration nginx runs serves its own
// release's packages. The state before the live one, and the packages it
// names, stay for an nginx that has not been reloaded yet; older states, and
// release folders no kept state names, are removed after each switch.
//
// A folder laid out before states (conf/*.conf as plain files, nginx.conf
// including them by their names) is read as it stands and takes this
// layout at its first switch: the new state and conf/live are made first,
// which the old nginx.conf does not read, and conf/nginx.conf becomes the
// link last, in one rename.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

class ServerFolder {
 public:
  // Opens a server folder: it must hold conf/nginx.conf and its live state a
  // rollout.conf. forChange takes the folder's lock (conf/.lock), which
  // prepare-prefix.sh takes too, first. Throws PackError.
  ServerFolder(const std::filesystem::path& server, bool forChange);
  ~ServerFolder();
  ServerFolder(const ServerFolder&) = delete;
  ServerFolder& operator=(const ServerFolder&) = delete;

  const std::filesystem::path& Path() const { return server_; }
  // A file of the live state by its name ("rollout.conf"); empty when the
  // state has none.
  std::string Live(const std::string& name) const;
  // How the next state's files name its folder, relative to conf/: "states/8/".
  std::string NextStateFolder() const { return "states/" + std::to_string(next_) + "/"; }

  // Makes the next state: these files, its nginx.conf made from the live
  // one with its includes turned to the next state's folder, and every
  // other file of the live state as it is, but those dropped. Then switches
  // to it in one step and removes what serves no more (a failure there is
  // only told: the switch has happened). Throws PackError when the switch
  // has not.
  void SwitchTo(const std::map<std::string, std::string>& files, const std::set<std::string>& dropped = {});

 private:
  void EnsureLink(const std::string& name);
  void RemoveWhatServesNoMore();

  std::filesystem::path server_;
  std::filesystem::path conf_;
  bool laidOutBeforeStates_ = false;  // conf/nginx.conf is a plain file
  std::string liveState_;             // "7": conf/live's state; empty before states
  std::map<std::string, std::string> live_;
  unsigned long next_ = 1;
  int lock_ = -1;
};

// An nginx.conf for the state in stateFolder ("states/8/"): its includes of
// rollout.conf, listen.conf and reply.conf turned to that folder's files.
// Throws PackError when it does not include each once.
std::string NginxConfForState(const std::string& nginxConf, const std::string& stateFolder);
