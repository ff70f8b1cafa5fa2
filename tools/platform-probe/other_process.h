// A second run of the probe, for what another program than the one that
// holds a folder can do to it, and the modes such a run works in.
#pragma once

#include <string>

// Runs this probe again as `--try-rename from to` and waits for it (at most
// a minute); *outcome is what it wrote: "moved" or "refused". False when it
// could not be run or wrote nothing.
bool RenameFromAnotherProcess(const std::string& from, const std::string& to, std::string* outcome);

// The modes of a run started by the probe itself (or planted); each returns
// the run's exit code. argv as main has it.
int TryRenameMode(int argc, char** argv);
int RecordCommandLineMode(int argc, char** argv);
// `--hold FOLDER`: holds the folder, says so in FOLDER.holding, and lets it go
// when FOLDER.release appears (or after a minute): the host's script tries
// meanwhile what a program outside Wine can do to a held folder.
int HoldMode(int argc, char** argv);
// A copy of the probe named Dur.exe: the program planted where a path with a
// blank could be cut. It records that it ran, beside itself.
bool IsPlantedCopy();
int PlantedMode();
