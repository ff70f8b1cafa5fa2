// quillmoor-pack: builds, lists and unpacks the update packages that the
// updater downloads, and signs the releases that name them. Exit status: 0
// done, 1 unusable input, 2 wrong usage.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_names.h"
#include "platform/hex_and_decimal.h"
#include "pack_commands.h"

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

constexpr const char* kHelp = R"(quillmoor-pack: builds, lists and unpacks Durvane update packages, and
signs the releases that name them.

Usage:
  quillmoor-pack build  --legacy|--later <folder> -o <package>
  quillmoor-pack list   <package> --legacy|--later
  quillmoor-pack unpack <package> --legacy|--later -o <folder> [--flat]
  quillmoor-pack keygen <folder>
  quillmoor-pack reply  --key <private.pem> --status <S> --legacy <VERSION>=<package>
                        --later <VERSION>=<package> [--serial <N> [--serial-ahead]]
                        [--expires <DAYS>] [--nginx] [-o <file>]
  quillmoor-pack rollout publish --key <private.pem> --status <S>
                        --current-legacy <VERSION>=<package> --current-later <VERSION>=<package>
                        --new-legacy <VERSION>=<package> --new-later <VERSION>=<package>
                        [--share <PERCENT>] [--serial <N> [--serial-ahead]] [--expires <DAYS>] <server>
  quillmoor-pack rollout share <PERCENT> <server>
  quillmoor-pack rollout halt <server>
  quillmoor-pack rollout status <server>
  quillmoor-pack rollout watch --max-failed <PERCENT> --min-reports <N> [--log <access log>]...
                        [--reload] <server>
  quillmoor-pack stats  [--chart <file.png|file.svg>] [--versions <N>] [--window <DAYS>] [--tsv]
                        <access log>...
  quillmoor-pack --help

A package is read differently for the two kinds of system, so every command
needs to know which kind it is for:
  --legacy  Windows 9x, 2000 and XP; the server's package DW1006.DL
  --later   later Windows versions; the server's package DW1007B.DL, which
            also carries the four companion executables

build <folder>
  Reads a folder laid out like an installation and writes the package:
    help/          help files            (named by the group list help.txt)
    samples/       sample files          (named by samples.txt)
    images/        image files           (named by images.txt)
    durvane.exe    the main executable
    durupdate.exe durupd_.exe irefr.exe durPre.exe
                   the companion executables, --later only; irefr.exe lies
                   here too, although the updater installs it into help\
  The group list files are written by the tool: the group's file names,
  sorted and separated by commas, or "*****" for a group without files. A
  missing group folder counts as a group without files. Group folders hold
  files only. Names are stored in code page 932 (Shift_JIS); a name must have
  a code page 932 form and be a valid Windows file name, and a group file's
  name must not contain "," or ".txt" (the updater would read it as a group
  list file and not install it).

list <package>
  Prints each entry in the order the updater reads it: its number, group,
  offset, size field, encoded length (bytes after the size field) and decoded
  length, and its name; then what follows the last entry.

unpack <package> -o <folder>
  Writes the entries into <folder>, which must be new or empty, laid out like
  the folder that build reads; group list files are left out. With --flat
  every entry, group list files included, is written into <folder> itself,
  as the updater writes them into its TEMP folder. Nothing is written when
  the package is cut short or names a file outside its folder.

keygen <folder>
  Makes the maker's key pair (RSA, 3072 bits): <folder>/private.pem, readable
  by its owner only, and <folder>/public.pem, which the updater is built
  with (QUILLMOOR_UPDATE_KEY). Never overwrites a key. Keep private.pem off
  every server.

reply
  Prints the body of the version reply for a release: the pieces older
  updaters read ("ret=" S "####" legacy version "%%%%" later version "!!!!"),
  then the statement that the updater checks: the status, each group's latest
  version, package path, size, SHA-256 and SHA-1, a serial and an expiry,
  signed with the private key (SHA-256 and SHA-1 signatures).
    --serial   a number that only grows from release to release (default: the
               current time in seconds), 1 to 4294967294 without leading
               zeros; an installation refuses a statement whose serial is
               below the one its last update came with, so a serial too high
               locks it out of every later release. The last serial a key
               signed is kept beside it (<key>.last-serial): the default
               refuses a clock that has fallen behind it
    --serial-ahead
               sign a --serial more than a day ahead of this machine's clock,
               which is refused without it
    --expires  days until the statement is refused (default 30): re-sign
               before then, or every installation reports a server fault
    --nginx    the body as the nginx directive of deploy/nginx/conf/reply.conf
    -o <file>  write the file (replaced in one step) instead of printing;
               not into a server folder's conf/: publish there with
               deploy/nginx/prepare-prefix.sh <server> --reply <file>
  Signing needs the Linux build of this tool.

rollout
  A staged rollout in a server folder of deploy/nginx (<server>, nginx's
  prefix, prepared by deploy/nginx/prepare-prefix.sh). Each command makes a
  new state of the folder's configuration beside the live one and switches
  to it in one step (a failure or a kill leaves it as before or as after),
  and is followed by a reload of nginx.
    publish  signs the current and the new release with one serial, puts
             their packages into <server>/www/releases/<legacy>+<later>+<hex>/
             and makes a state with the replies and the switch. --share
             sets the share (needed the first time; without it, re-signing
             keeps the switch as it is). Publish again before the expiry.
    share    offers the new release to this share of installations, chosen
             by a stable hash of their SID: raising it only adds
             installations; it also resumes a halted rollout
    halt     stops offering the new release: installations that took it are
             told they are up to date, all others get the current release,
             whose packages are served again
    status   tells the state, and why rollout watch halted it
    watch    halts the rollout, as halt does, when the installations whose
             last report since the new release was first offered is a
             failed or undone update reach --max-failed percent of those
             reporting, in a group of systems (legacy, later) whose version
             the release changes and once --min-reports installations of
             that group have reported. Never raises a share; changes nothing
             unless the rollout is rolling out. Reads <server>/logs/access.log*
             or the --log files; --reload reloads nginx after a halt. Run it
             from cron or a systemd timer (see deploy/nginx/README.md)
  Versions in a rollout hold only letters, digits, ".", "_" and "-". An
  installation that reports neither release's version gets the release
  whose packages are served: the new one while rolling out.

stats <access log>...
  The adoption figures from the access logs of deploy/nginx (its log
  format), plain or compressed with gzip, rotated ones in any order: per day
  (UTC), the installations (distinct SIDs) that checked, by the version they
  reported and its group of systems, how many came back on another version
  than at their check before (they installed an update); the installations
  that reported an update's outcome, by the version it brought or tried to
  bring and their group: installed, failed (by exit code) or undone; the
  package downloads of each group, complete and begun; and each release's
  adoption, the share of the installations active in the window (that
  checked in it) on one of its versions, by day since its publish, with the
  days to 50 % and to 90 %. SIDs are counted, never kept.
    --chart    draws the adoption curves, the failures, the installations by
               version and the downloads with gnuplot into a PNG or SVG file
               (its numbers beside it, in <file>.data and
               <file>.adoption.data); only versions a release named are
               drawn by name, the rest as "other"
    --versions the versions shown by name (default 12); the rest as "other"
    --window   the days up to a day in which an installation that checked
               is active, for the adoption (default 7)
  A version is the sender's text: shown with every byte other than a letter,
  a digit, ".", "_", "+" or "-" as "?".
    --tsv      the tables tab-separated, for a spreadsheet, each under a row
               of column titles that begins with "table"

Example:
  quillmoor-pack build --later release/ -o DW1007B.DL
  quillmoor-pack list DW1007B.DL --later
  quillmoor-pack unpack DW1007B.DL --later -o check/

Exit status: 0 done, 1 unusable folder, package or file, 2 wrong usage.
)";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsSigningCommand(std::string_view command) { return command == "keygen" || command == "reply"; }

// The options a command takes: each valued one takes the next argument and
// is given once, each flag is set, each repeated one adds its value each
// time it is given (its message when the value is missing).
struct CommandOptions {
  std::vector<std::pair<std::string_view, std::string*>> valued;
  std::vector<std::pair<std::string_view, bool*>> flags;
  struct Repeated {
    std::string_view name;
    std::vector<std::filesystem::path>* values;
    const char* missing;
  };
  std::vector<Repeated> repeated;
  // True where an argument that starts with '-' stands for itself, not for
  // an option.
  std::function<bool()> dashedArgument;
};

// Reads the arguments from first on, in order: the options of the table;
// any other that starts with '-' is an unknown option of the command (named
// by of); the rest go to positional, one at a time.
void ReadOptions(const std::vector<std::string_view>& args, size_t first, const CommandOptions& table,
                 const std::string& of, const std::function<void(std::string_view)>& positional) {
  for (size_t i = first; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto valued = std::find_if(table.valued.begin(), table.valued.end(),
                                     [&](const auto& option) { return option.first == arg; });
    const auto flag = std::find_if(table.flags.begin(), table.flags.end(),
                                   [&](const auto& option) { return option.first == arg; });
    const auto repeated = std::find_if(table.repeated.begin(), table.repeated.end(),
                                       [&](const auto& option) { return option.name == arg; });
    if (valued != table.valued.end()) {
      std::string& value = *valued->second;
      if (!value.empty()) throw UsageError("give " + std::string(arg) + " once");
      if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(std::string(arg) + " takes a value");
      value = std::string(args[++i]);
    } else if (flag != table.flags.end()) {
      *flag->second = true;
    } else if (repeated != table.repeated.end()) {
      if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(repeated->missing);
      repeated->values->emplace_back(std::string(args[++i]));
    } else if (arg.size() > 1 && arg[0] == '-' && !(table.dashedArgument && table.dashedArgument())) {
      throw UsageError("unknown option \"" + std::string(arg) + "\" of " + of);
    } else {
      positional(arg);
    }
  }
}

// rollout <action> ...: publish takes the signing options, share its
// percent, watch its bound.
RolloutOptions ParseRollout(const std::vector<std::string_view>& args) {
  if (args.size() < 2) throw UsageError("rollout needs publish, share, halt, status or watch");
  RolloutOptions options;
  options.action = std::string(args[1]);
  const bool publish = options.action == "publish", watch = options.action == "watch";
  if (!publish && !watch && options.action != "share" && options.action != "halt" && options.action != "status") {
    throw UsageError("unknown rollout action \"" + options.action + "\"");
  }
  std::string key;
  CommandOptions table;
  if (publish) {
    table.valued = {{"--key", &key},
                    {"--status", &options.status},
                    {"--current-legacy", &options.currentLegacy},
                    {"--current-later", &options.currentLater},
                    {"--new-legacy", &options.newLegacy},
                    {"--new-later", &options.newLater},
                    {"--share", &options.share},
                    {"--serial", &options.serial},
                    {"--expires", &options.expires}};
    table.flags = {{"--serial-ahead", &options.serialAhead}};
  } else if (watch) {
    table.valued = {{"--max-failed", &options.maxFailed}, {"--min-reports", &options.minReports}};
    table.flags = {{"--reload", &options.reload}};
    table.repeated = {{"--log", &options.logs, "--log takes an access log"}};
  }
  std::vector<std::string> positional;
  // A share is a number; one that starts with '-' is refused as a share, not
  // as an option.
  table.dashedArgument = [&] { return options.action == "share" && positional.empty(); };
  ReadOptions(args, 2, table, "rollout " + options.action,
              [&](std::string_view arg) { positional.emplace_back(arg); });
  const size_t wanted = options.action == "share" ? 2 : 1;
  if (positional.size() != wanted) {
    throw UsageError("rollout " + options.action + (wanted == 2 ? " takes a share and a server folder"
                                                                : " takes one server folder"));
  }
  if (wanted == 2) options.share = positional[0];
  options.server = std::filesystem::path(positional.back());
  if (publish && (key.empty() || options.status.empty() || options.currentLegacy.empty() ||
                  options.currentLater.empty() || options.newLegacy.empty() || options.newLater.empty())) {
    throw UsageError(
        "rollout publish needs --key, --status, --current-legacy, --current-later, --new-legacy and --new-later");
  }
  if (watch && (options.maxFailed.empty() || options.minReports.empty())) {
    throw UsageError("rollout watch needs --max-failed and --min-reports");
  }
  options.key = key;
  return options;
}

SigningOptions ParseSigning(const std::vector<std::string_view>& args) {
  const std::string command(args.at(0));
  const bool reply = command == "reply";
  SigningOptions options;
  std::string key, output;
  CommandOptions table;
  if (reply) {
    table.valued = {{"--key", &key},       {"--status", &options.status}, {"--legacy", &options.legacy},
                    {"--later", &options.later}, {"--serial", &options.serial}, {"--expires", &options.expires},
                    {"-o", &output}};
    table.flags = {{"--nginx", &options.nginx}, {"--serial-ahead", &options.serialAhead}};
  }
  ReadOptions(args, 1, table, command, [&](std::string_view arg) {
    if (reply || !output.empty()) throw UsageError("unexpected argument \"" + std::string(arg) + "\"");
    output = std::string(arg);  // keygen's folder
  });
  if (!reply && output.empty()) throw UsageError("keygen needs a folder");
  if (reply && (key.empty() || options.status.empty() || options.legacy.empty() || options.later.empty())) {
    throw UsageError("reply needs --key, --status, --legacy and --later");
  }
  options.key = key;
  options.output = output;
  return options;
}

StatsOptions ParseStats(const std::vector<std::string_view>& args) {
  StatsOptions options;
  bool chartGiven = false, versionsGiven = false, windowGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--chart" || arg == "--versions" || arg == "--window") {
      bool& given = arg == "--chart" ? chartGiven : arg == "--versions" ? versionsGiven : windowGiven;
      if (given) throw UsageError("give " + std::string(arg) + " once");
      if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(std::string(arg) + " takes a value");
      given = true;
      const std::string value(args[++i]);
      uint64_t count = 0;
      if (arg == "--chart") {
        options.chart = value;
      } else if (arg == "--versions") {
        if (!ParseDecimal(value, 1000, &count) || count == 0) throw UsageError("--versions takes 1 to 1000");
        options.versions = static_cast<size_t>(count);
      } else {
        if (!ParseDecimal(value, 366, &count) || count == 0) throw UsageError("--window takes 1 to 366 days");
        options.activeDays = static_cast<int>(count);
      }
    } else if (arg == "--tsv") {
      options.tabSeparated = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option \"" + std::string(arg) + "\" of stats");
    } else {
      options.logs.emplace_back(std::string(arg));
    }
  }
  if (options.logs.empty()) throw UsageError("stats needs at least one access log");
  return options;
}

struct CommandLine {
  std::string command;
  PackOptions options;
};

CommandLine Parse(const std::vector<std::string_view>& args) {
  CommandLine line;
  line.command = std::string(args.at(0));
  if (line.command != "build" && line.command != "list" && line.command != "unpack") {
    throw UsageError("unknown command \"" + line.command + "\"");
  }
  bool systemGiven = false;
  bool inputGiven = false;
  bool outputGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--legacy" || arg == "--later") {
      if (systemGiven) throw UsageError("give --legacy or --later once");
      systemGiven = true;
      line.options.legacy = arg == "--legacy";
    } else if (arg == "-o") {
      if (line.command == "list") throw UsageError("list writes no file; -o is not used");
      if (outputGiven || i + 1 >= args.size()) throw UsageError("-o takes one path");
      outputGiven = true;
      line.options.output = std::filesystem::path(std::string(args[++i]));
    } else if (arg == "--flat") {
      if (line.command != "unpack") throw UsageError("--flat belongs to unpack");
      line.options.flat = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option \"" + std::string(arg) + "\"");
    } else {
      if (inputGiven) throw UsageError("unexpected argument \"" + std::string(arg) + "\"");
      inputGiven = true;
      line.options.input = std::filesystem::path(std::string(arg));
    }
  }
  if (!systemGiven) throw UsageError(line.command + " needs --legacy or --later");
  if (!inputGiven) {
    throw UsageError(line.command +
                     (line.command == "build" ? " needs a folder" : " needs a package"));
  }
  if (!outputGiven && line.command != "list") throw UsageError(line.command + " needs -o");
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "quillmoor-pack: no command; see quillmoor-pack --help\n";
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kHelp;
    return 0;
  }
  try {
    if (args[0] == "rollout") return RunRollout(ParseRollout(args));
    if (args[0] == "stats") return RunStats(ParseStats(args));
    if (IsSigningCommand(args[0])) {
      const SigningOptions options = ParseSigning(args);
      return args[0] == "keygen" ? RunKeygen(options) : RunReply(options);
    }
    const CommandLine line = Parse(args);
    if (line.command == "build") return RunBuild(line.options);
    if (line.command == "list") return RunList(line.options);
    return RunUnpack(line.options);
  } catch (const UsageError& error) {
    std::cerr << "quillmoor-pack: " << error.what() << "; see quillmoor-pack --help\n";
    return kExitUsage;
  } catch (const PackError& error) {
    std::cerr << "quillmoor-pack: " << error.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception& error) {
    std::cerr << "quillmoor-pack: " << error.what() << "\n";
    return kExitBadInput;
  }
}
