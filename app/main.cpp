/// @brief The program's entry point: the application, its set-up, the event
/// loop.
#include "app/CAppStrings.h"
#include "app/CMainFrame.h"
#include "app/CMessageReceiver.h"
#include "app/CQtDispatcher.h"
#include "app/CQtMessageBox.h"
#include "app/CQuitOnSignal.h"
#include "app/CSecretServiceStore.h"
#include "platform/Messages.h"
#include "platform/SecretStore.h"
#include "platform/UiHooks.h"

#include <QApplication>

#include <memory>
#include <string>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  CAppStrings::LoadLanguageSetting();
  CAppStrings::InstallQtTranslation(application);
  CQtMessageBox::Install();
  CMessageReceiver::InstallRepaintHook();
  yv::SetSecretStore(std::make_shared<CSecretServiceStore>());

  CMainFrame frame;
  CQuitOnSignal quit(frame);
  frame.show();
  std::string start = "D\xE9marrage de Yolvane Community V2.3";
  yv::SendMessage(frame.Handle(), WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&start), 0);

  int code = application.exec();
  yv::SetMessageBoxHook({});
  yv::SetRepaintHook({});
  yv::SetSecretStore(nullptr);
  return code;
}
