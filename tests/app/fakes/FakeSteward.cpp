/// @brief Logging fakes of the administration and report libraries
/// YVSteward and YVDigest (built once for each).
#include "tests/app/fakes/FakeLog.h"

#include "platform/Types.h"

#include <string>

// Exports one dialog entry point, chosen by YVFAKE_STEWARD at compile time, that logs its
// arguments and returns true without opening a dialog. Constructor and destructor functions log
// when the library is loaded and unloaded. The base pointer is only compared with null, so the
// forward declaration is enough.
class CYVWorkSpace;

#ifdef YVFAKE_STEWARD
extern "C" bool OpenAdminDlg(yv::WindowId mainWindow) {
  yvfake::Log("YVSteward", "OpenAdminDlg(" + std::to_string(mainWindow) + ")");
  return true;
}
__attribute__((constructor)) static void YvFakeLoaded() { yvfake::Log("YVSteward", "load"); }
__attribute__((destructor)) static void YvFakeUnloaded() { yvfake::Log("YVSteward", "unload"); }
#else
extern "C" bool OpenSynthesisReportDlg(yv::WindowId mainWindow, CYVWorkSpace* base) {
  yvfake::Log("YVDigest", "OpenSynthesisReportDlg(" + std::to_string(mainWindow) + ", " +
                              (base != nullptr ? "base" : "null") + ")");
  return true;
}
__attribute__((constructor)) static void YvFakeLoaded() { yvfake::Log("YVDigest", "load"); }
__attribute__((destructor)) static void YvFakeUnloaded() { yvfake::Log("YVDigest", "unload"); }
#endif
