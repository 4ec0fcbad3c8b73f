/// @brief External programs started from an argument vector (never through a
/// shell), waited for with a time limit or left to run, and the program's
/// own folder.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace yv {

struct ProcessOptions {
  /// Working folder of the program; empty keeps the caller's.
  std::string workDir;
  /// File that receives the program's standard output (created or emptied);
  /// empty sends it to /dev/null. Standard input and error are /dev/null.
  std::string stdoutPath;
  /// Longest wait; the program (with every process it started) is killed
  /// once it runs over. Zero or less waits without limit.
  std::chrono::milliseconds timeLimit{0};
  /// Runs the program in a process group of its own, so that a kill at the
  /// time limit also reaches the programs it started.
  bool ownProcessGroup = true;
};

struct ProcessResult {
  bool started = false;   ///< the program could be run at all
  bool exited = false;    ///< it ended by itself (not killed, not by a signal)
  int exitCode = -1;      ///< its exit status when it exited
  bool timedOut = false;  ///< it ran over the time limit and was killed
};

/// Runs argv[0], which is a path (no search of PATH), with argv as its
/// arguments, and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

/// Starts argv[0] as RunProcess does (options.timeLimit is not used) and
/// returns at once: true when it started. Nothing waits for it nor kills
/// it; a thread of its own reaps it and, when given, calls ended with its
/// result on that thread. A program still running when this process ends
/// is left running.
bool StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options,
                  std::function<void(const ProcessResult&)> ended = {});

/// The folder of the running executable (from /proc/self/exe), without a
/// trailing "/"; empty when it cannot be read.
std::string ProgramFolder();

}  // namespace yv
