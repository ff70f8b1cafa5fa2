#include "rollout_config.h"

#include <fstream>
#include <sstream>

#include "release_signing.h"

namespace {

constexpr char kStateLine[] = "# quillmoor-rollout: ";
constexpr char kVersionsLine[] = "# quillmoor-releases: ";

// A version as a case-sensitive regular expression of the whole query value
// (nginx matches plain map strings ignoring case; "1.10a" is not "1.10A").
std::string ExactVersionPattern(const std::string& version) {
  std::string pattern = "\"~^";
  for (char c : version) {
    if (c == '.') pattern += '\\';
    pattern += c;
  }
  return pattern + "$\"";
}

std::string StateLine(const RolloutSwitch& rollout) {
  switch (rollout.state) {
    case RolloutState::Rolling: return kStateLine + std::string("rolling ") + ShareText(rollout.shareHundredths) + "%\n";
    case RolloutState::Halted: return kStateLine + std::string("halted\n");
    default: return kStateLine + std::string("none\n");
  }
}

}  // namespace

bool ParseShare(const std::string& text, uint32_t* hundredths) {
  std::string number = text;
  if (!number.empty() && number.back() == '%') number.pop_back();
  const size_t dot = number.find('.');
  const std::string whole = number.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : number.substr(dot + 1);
  if (whole.empty() || whole.size() > 3 || fraction.size() > 2 || (dot != std::string::npos && fraction.empty()))
    return false;
  for (char c : whole + fraction)
    if (c < '0' || c > '9') return false;
  uint32_t value = static_cast<uint32_t>(std::stoul(whole)) * 100;
  if (!fraction.empty()) value += static_cast<uint32_t>(std::stoul(fraction)) * (fraction.size() == 1 ? 10 : 1);
  if (value == 0 || value > 10000) return false;
  *hundredths = value;
  return true;
}

std::string ShareText(uint32_t hundredths) {
  std::string text = std::to_string(hundredths / 100);
  const uint32_t rest = hundredths % 100;
  if (rest != 0) text += rest % 10 == 0 ? "." + std::to_string(rest / 10) : (rest < 10 ? ".0" : ".") + std::to_string(rest);
  return text;
}

bool IsRolloutVersion(const std::string& version) {
  if (version.empty() || version.size() > 64) return false;
  for (char c : version) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::string RolloutReleasesConf(const RolloutRelease& current, const RolloutRelease& next, uint32_t serial) {
  std::string conf =
      kVersionsLine + std::string("current ") + current.legacyVersion + " " + current.laterVersion + " new " +
      next.legacyVersion + " " + next.laterVersion + "\n"
      "# Written by quillmoor-pack rollout publish; publish again to change it, never edit it.\n"
      "# Current release: legacy " + current.legacyVersion + ", later " + current.laterVersion +
      "; new release: legacy " + next.legacyVersion + ", later " + next.laterVersion +
      "; both signed with serial " + std::to_string(serial) + ".\n\n"
      "# Which release the installation has, by the version it reports (Ver=).\n"
      "map $arg_Ver $quillmoor_has {\n";
  // The new release first: a group whose version stays is answered by the
  // new release, which names that same version.
  for (const std::string* version : {&next.legacyVersion, &next.laterVersion})
    conf += "    " + ExactVersionPattern(*version) + " new;\n";
  for (const std::string* version : {&current.legacyVersion, &current.laterVersion})
    conf += "    " + ExactVersionPattern(*version) + " current;\n";
  conf += "    default other;\n}\n\n"
          "# The two signed replies.\n"
          "map $quillmoor_answer $quillmoor_reply {\n"
          "    new " + NginxQuoted(next.body) + ";\n"
          "    default " + NginxQuoted(current.body) + ";\n}\n\n"
          "# The release each check was answered with, for the access log.\n"
          "map $quillmoor_answer $quillmoor_answered_release {\n"
          "    new " + NginxQuoted(ReleaseLogField(next.body)) + ";\n"
          "    default " + NginxQuoted(ReleaseLogField(current.body)) + ";\n}\n\n"
          "# Each release's packages.\n"
          "map $request_method $quillmoor_new_packages {\n"
          "    default www/releases/" + next.folder + ";\n}\n"
          "map $request_method $quillmoor_current_packages {\n"
          "    default www/releases/" + current.folder + ";\n}\n";
  return conf;
}

std::string RolloutSwitchConf(const RolloutSwitch& rollout, const std::string& stateFolder) {
  std::string conf = StateLine(rollout) +
                     "# Written by quillmoor-pack rollout; change it with rollout share or rollout halt,\n"
                     "# never by hand.\n"
                     "include " + stateFolder + "rollout-releases.conf;\n\n";
  if (rollout.state == RolloutState::Halted) {
    return conf +
           "# Halted: installations that took the new release keep it and are told they are up\n"
           "# to date; every other installation is answered with the current release, whose\n"
           "# packages are served again.\n"
           "map $quillmoor_has $quillmoor_answer {\n"
           "    new new;\n"
           "    default current;\n}\n"
           "map $request_method $quillmoor_package_root {\n"
           "    default $quillmoor_current_packages;\n}\n";
  }
  const std::string share = ShareText(rollout.shareHundredths);
  // At 100 % the rest is new too, so that not even a hash at the very top of
  // the range is left out.
  const char* rest = rollout.shareHundredths == 10000 ? "new" : "current";
  return conf +
         "# The installation's place: a stable hash (MurmurHash2) of its SID, the same on every\n"
         "# server and across reloads. The hashes below the share are inside it, so raising the\n"
         "# share only adds installations.\n"
         "split_clients \"${arg_SID}\" $quillmoor_in_share {\n"
         "    " + share + "% new;\n"
         "    * " + rest + ";\n}\n\n"
         "# Rolling out to " + share + " %: the new release inside the share and to every\n"
         "# installation that has it already or is on neither release (the packages served are\n"
         "# the new release's); installations on the current release outside the share keep it.\n"
         "map \"$quillmoor_has:$quillmoor_in_share\" $quillmoor_answer {\n"
         "    \"current:current\" current;\n"
         "    default new;\n}\n"
         "map $request_method $quillmoor_package_root {\n"
         "    default $quillmoor_new_packages;\n}\n";
}

std::string RolloutReplyConf() {
  return "# Written by quillmoor-pack rollout publish: conf/rollout.conf chooses the reply by the\n"
         "# installation's SID and version.\n"
         "set $quillmoor_release $quillmoor_answered_release;\n"
         "return 200 $quillmoor_reply;\n";
}

bool ParseRolloutVersions(const std::string& releasesConf, RolloutVersions* versions) {
  if (releasesConf.rfind(kVersionsLine, 0) != 0) return false;
  const size_t start = sizeof kVersionsLine - 1;
  std::istringstream words(releasesConf.substr(start, releasesConf.find('\n') - start));
  std::string current, next, extra;
  if (!(words >> current >> versions->current[0] >> versions->current[1] >> next >> versions->next[0] >>
        versions->next[1]) ||
      words >> extra || current != "current" || next != "new")
    return false;
  for (const std::string* version :
       {&versions->current[0], &versions->current[1], &versions->next[0], &versions->next[1]})
    if (!IsRolloutVersion(*version)) return false;
  return true;
}

RolloutSwitch ReadRolloutSwitch(const std::filesystem::path& confFolder) {
  std::ifstream file(confFolder / "rollout.conf");
  if (!file) return RolloutSwitch{};
  std::string line;
  std::getline(file, line);
  return ParseRolloutSwitch(line);
}

RolloutSwitch ParseRolloutSwitch(const std::string& rolloutConf) {
  RolloutSwitch rollout;
  const std::string line = rolloutConf.substr(0, rolloutConf.find('\n'));
  rollout.state = RolloutState::Unknown;
  if (line.rfind(kStateLine, 0) != 0) return rollout;
  const std::string state = line.substr(sizeof kStateLine - 1);
  if (state == "none") {
    rollout.state = RolloutState::None;
  } else if (state == "halted") {
    rollout.state = RolloutState::Halted;
  } else if (state.rfind("rolling ", 0) == 0 && ParseShare(state.substr(8), &rollout.shareHundredths)) {
    rollout.state = RolloutState::Rolling;
  }
  return rollout;
}

std::string DescribeRollout(const RolloutSwitch& rollout) {
  switch (rollout.state) {
    case RolloutState::None: return "no rollout: every installation gets the one reply (reply.conf)";
    case RolloutState::Rolling: return "rolling out to " + ShareText(rollout.shareHundredths) + " % of installations";
    case RolloutState::Halted: return "halted: only installations that took the new release get it";
    default: return "the live rollout.conf was not written by quillmoor-pack";
  }
}
