// The main of the automation tests: a private session bus for the whole run
// (the program's object registers on the session bus), then a QApplication
// on the offscreen platform with private settings and runtime folders.
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

std::string g_automationBus;

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::unique_ptr<yvtest::ProgramRun> bus;
  if (!listing) {
    yvtest::ProgramRunOptions options;
    options.display = yvtest::ProgramRunOptions::Display::Offscreen;
    options.sessionBus = true;
    bus = std::make_unique<yvtest::ProgramRun>(options);
    if (!bus->Ready()) {
      std::fprintf(stderr, "no private session bus: %s\n", bus->Error().c_str());
      return 2;
    }
    g_automationBus = bus->BusAddress();
    setenv("DBUS_SESSION_BUS_ADDRESS", g_automationBus.c_str(), 1);
  }
  char root[] = "/tmp/yv-automation-test-XXXXXX";
  if (mkdtemp(root) == nullptr) return 2;
  std::string config = std::string(root) + "/config";
  std::string runtime = std::string(root) + "/runtime";
  std::filesystem::create_directory(config);
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("YV_CONFIG_DIR", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  int result;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(root);
  return result;
}
