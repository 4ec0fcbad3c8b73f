// A helper of the keyring tests, run by them in the harness's environment
// (its own session bus, a keyring or none): the user record saved and loaded
// through the program's Secret Service store, in a process of its own.
//
//   app_secret_probe available          prints "available 0|1"
//   app_secret_probe save <password>    saves a record with it: "saved 0|1"
//   app_secret_probe plant <password>   writes it the way earlier versions did
//                                       (scrambled into the settings file)
//   app_secret_probe load               prints "known 0|1" and "password <it>"
//   app_secret_probe proxy <password>   the options' proxy dialog, "Login"
//                                       ticked, the password typed, OK:
//                                       prints "boxes <n>" (the boxes shown)
//   app_secret_probe proxyread          prints "proxy <password>"
#include "app/CDlgProxy.h"
#include "app/CSecretServiceStore.h"
#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"
#include "platform/UiHooks.h"
#include "pluginapi/CInfosClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto store = std::make_shared<CSecretServiceStore>();
  yv::SetSecretStore(store);
  int code = 0;
  if (std::strcmp(argv[1], "available") == 0) {
    std::printf("available %d\n", store->Available() ? 1 : 0);
  } else if (std::strcmp(argv[1], "save") == 0 && argc == 3) {
    CInfosClient user;
    user.m_nUID = 77;
    user.m_strLogin = "probe";
    user.m_strPassword = argv[2];
    std::printf("saved %d\n", user.SaveToRegistry() ? 1 : 0);
  } else if (std::strcmp(argv[1], "plant") == 0 && argc == 3) {
    CYVRegistry().SetString("User Login", "Password", CInfosClient::ScramblePassword(argv[2]));
  } else if (std::strcmp(argv[1], "proxy") == 0 && argc == 3) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    int boxes = 0;
    yv::SetMessageBoxHook([&boxes](const std::string&, const std::string&, UINT) {
      ++boxes;
      return IDOK;
    });
    {
      CDlgProxy proxy;
      proxy.OnInitDialog();
      proxy.findChild<QCheckBox*>(QStringLiteral("ctl_m_bUseLogin"))->setChecked(true);
      proxy.findChild<QLineEdit*>(QStringLiteral("ctl_m_strProxyPW"))->setText(QString::fromLatin1(argv[2]));
      proxy.OnOK();
    }
    yv::SetMessageBoxHook({});
    std::printf("boxes %d\n", boxes);
  } else if (std::strcmp(argv[1], "proxyread") == 0) {
    std::printf("proxy %s\n", CDlgProxy::ProxyPassword().c_str());
  } else if (std::strcmp(argv[1], "load") == 0) {
    CInfosClient user;
    user.LoadFromRegistry();
    std::printf("known %d\npassword %s\n", user.m_bPasswordKnown ? 1 : 0, user.m_strPassword.c_str());
  } else {
    code = 2;
  }
  yv::SetSecretStore(nullptr);
  return code;
}
