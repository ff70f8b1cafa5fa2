// Runs another program for the tool (gnuplot for a chart, nginx for a
// reload) without a shell: its arguments reach it as they are, never as
// script. Bounded in time: a program that hangs is killed.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  enum Result { Done, NotFound, TimedOut, Failed } result = Failed;
  std::string messages;  // what it wrote on stderr (and stdout), when it failed
};

// Runs arguments[0], found on PATH, with the rest as its arguments; its
// stdout and stderr go to messagesPath, which is removed when it succeeded.
ProgramRun RunBounded(const std::vector<std::string>& arguments, const std::string& messagesPath, int boundSeconds);
