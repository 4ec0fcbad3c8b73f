/// @brief yvbrowserband: the native messaging host of the Yolvane browser
/// extension, and its registration with the browsers.
#include <QCoreApplication>
#include <QDBusConnection>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "browserband/host/CBandHost.h"
#include "browserband/host/HostRegistration.h"
#include "browserband/yvband/ExtensionIdentity.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: yvbrowserband --register [--system]    write the browsers' host manifests\n"
               "       yvbrowserband --unregister [--system]  remove them\n"
               "The browser starts yvbrowserband itself for the Yolvane extension.\n");
}

// Chromium passes the caller's origin; Firefox the manifest's path, then the
// extension's id.
bool StartedByOurExtension(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], yvband::kChromiumOrigin) == 0) return true;
  return argc >= 3 && std::strcmp(argv[2], yvband::kGeckoExtensionId) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--register") == 0 || std::strcmp(argv[1], "--unregister") == 0)) {
    const bool system = argc >= 3 && std::strcmp(argv[2], "--system") == 0;
    if (argc > (system ? 3 : 2)) {
      Usage();
      return 2;
    }
    if (std::strcmp(argv[1], "--unregister") == 0) return yvband::UnregisterHost(system, std::cout);
    std::error_code ec;
    const std::string self = std::filesystem::canonical("/proc/self/exe", ec).string();
    if (ec) {
      std::fprintf(stderr, "yvbrowserband: cannot find its own path: %s\n", ec.message().c_str());
      return 1;
    }
    return yvband::RegisterHost(system, self, std::cout);
  }
  if (!StartedByOurExtension(argc, argv)) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      Usage();
      return 0;
    }
    std::fprintf(stderr, "yvbrowserband: not started by the Yolvane extension\n");
    Usage();
    return 2;
  }

  // The browser reads the messages on standard output: keep a copy for them
  // and point standard output at standard error, so that nothing else
  // written there can break the stream.
  std::signal(SIGPIPE, SIG_IGN);
  const int out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::perror("yvbrowserband");
    return 1;
  }

  QCoreApplication app(argc, argv);
  yvband::CBandHost host(STDIN_FILENO, out, QDBusConnection::sessionBus());
  host.Start();
  const int status = app.exec();
  close(out);
  return status;
}
