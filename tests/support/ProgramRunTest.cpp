/// @brief The harness itself: what a run starts stays the test's own while other tests' runs come and go beside it.
#include "tests/net/NetworkNamespace.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

ProgramRunOptions XvfbOnly() {
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  return options;
}

/// A client's visit to the run's display: it connects, asks and leaves, and
/// the server resets once its last client has gone.
bool Answers(ProgramRun& run) {
  const yvtest::CommandResult root = run.Run({"xprop", "-root", "_XKB_RULES_NAMES"}, 30s);
  return root.exitCode == 0 && !root.timedOut;
}

}  // namespace

/// Tests that run in a network of their own each get a virtual X server in
/// it, beside those of other tests in other networks and in the machine's
/// own. Starting and stopping one of those must not take the display of a
/// run that goes on: its next clients are answered, as many as come.
TEST(ProgramRun, ADisplayKeepsAnsweringWhileOtherRunsServersComeAndGo) {
  nettest::PrivateNetwork network;
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  ProgramRun run(XvfbOnly());
  ASSERT_TRUE(run.Ready()) << run.Error();
  ASSERT_TRUE(Answers(run));

  struct Case {
    const char* name;
    bool networkOfItsOwn;  ///< the other run's thread in a network of its own, else in the machine's
  };
  for (const Case& c : {Case{"another run in a network of its own", true}, Case{"another run on the machine", false}}) {
    SCOPED_TRACE(c.name);
    std::string otherError;
    std::thread other([&otherError, &c] {
      std::optional<nettest::PrivateNetwork> own;
      if (c.networkOfItsOwn) own.emplace();
      ProgramRun beside(XvfbOnly());
      otherError = beside.Error();
    });
    other.join();
    EXPECT_EQ(otherError, "");
    for (int visit = 0; visit < 3; ++visit) EXPECT_TRUE(Answers(run)) << "visit " << visit;
  }
}
