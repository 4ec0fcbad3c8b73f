/// @brief Settings of a program run by the harness, written by the test
/// before the program starts.
#pragma once

#include "platform/CYVRegistry.h"
#include "tests/support/ProgramRun.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace yvtest {

/// Runs write with the settings registry pointed at the run's settings
/// folder, then points it back.
inline void WriteSettings(const ProgramRun& run, const std::function<void(const CYVRegistry&)>& write) {
  const char* was = std::getenv("YV_CONFIG_DIR");
  std::optional<std::string> saved = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
  setenv("YV_CONFIG_DIR", run.ConfigDir().c_str(), 1);
  write(CYVRegistry());
  if (saved) {
    setenv("YV_CONFIG_DIR", saved->c_str(), 1);
  } else {
    unsetenv("YV_CONFIG_DIR");
  }
}

/// The notice of the first start hidden, as after a user ticked it away.
inline void HideIntro(const ProgramRun& run) {
  WriteSettings(run, [](const CYVRegistry& registry) { registry.SetDWord("", "bHideIntro", 1); });
}

}  // namespace yvtest
