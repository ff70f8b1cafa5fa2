#include "bounded_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "whole_files.h"

ProgramRun RunBounded(const std::vector<std::string>& arguments, const std::string& messagesPath, int boundSeconds) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int messages = ::open(messagesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (messages < 0) return {ProgramRun::Failed, "cannot write " + messagesPath};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(messages, STDOUT_FILENO);
    ::dup2(messages, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  ::close(messages);
  if (pid < 0) return {ProgramRun::Failed, "cannot start " + arguments[0]};
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return {ProgramRun::TimedOut, ""};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return {ProgramRun::NotFound, ""};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ProgramRun run{ProgramRun::Failed, ""};
    ReadWholeFile(messagesPath, &run.messages);
    return run;
  }
  std::error_code ignored;
  std::filesystem::remove(messagesPath, ignored);
  return {ProgramRun::Done, ""};
}
