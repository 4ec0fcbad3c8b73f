// The main of the program's widget tests: the program's QApplication on the
// offscreen platform, with private settings and runtime folders.
#include "app/CYolvaneQtApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char root[] = "/tmp/yv-app-test-XXXXXX";
  if (mkdtemp(root) == nullptr) return 2;
  std::string config = std::string(root) + "/config";
  std::string runtime = std::string(root) + "/runtime";
  std::filesystem::create_directory(config);
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("YV_CONFIG_DIR", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // No session bus: the program's automation object must not join the
  // tester's own (the automation tests run one of their own).
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/no-bus").c_str(), 1);
  int result;
  {
    CYolvaneQtApp application(argc, argv);  // the program's own
    result = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(root);
  return result;
}
