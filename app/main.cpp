/// @brief The program's entry point: the application, its set-up, the
/// application object's start-up, the event loop and the shut-down.
#include "app/CMainFrame.h"
#include "app/CQtMessageBox.h"
#include "app/CQuitOnSignal.h"
#include "app/CSecretServiceStore.h"
#include "app/CYolvaneApp.h"
#include "app/CYolvaneQtApp.h"
#include "platform/SecretStore.h"
#include "platform/UiHooks.h"
#include "widgets/CAppStrings.h"
#include "widgets/CMessageReceiver.h"
#include "widgets/CQtDispatcher.h"

#include <memory>

int main(int argc, char** argv) {
  CYolvaneQtApp application(argc, argv);
  CQtDispatcher dispatcher;
  CQtMessageBox::Install();
  CMessageReceiver::InstallRepaintHook();
  yv::SetTextHook(&CAppStrings::Load);
  yv::SetSecretStore(std::make_shared<CSecretServiceStore>());

  // The language and its strings are the application object's first steps.
  int code;
  {
    auto app = std::make_unique<CYolvaneApp>();
    if (app->InitInstance()) {
      CQuitOnSignal quit(*app->m_pMainWnd);
      app->m_nExitCode = application.exec();
    }
    code = app->ExitInstance();
  }
  yv::SetMessageBoxHook({});
  yv::SetRepaintHook({});
  yv::SetTextHook({});
  yv::SetSecretStore(nullptr);
  return code;
}
