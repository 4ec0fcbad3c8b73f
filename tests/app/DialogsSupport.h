/// @brief What the tests of the options sheet and the contact windows share:
/// the program started with the fake peer plug-in and a registered user, off
/// line, items added to its base, and the dialogs' controls by name.
#pragma once

#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"
#include "platform/CYVRegistry.h"
#include "platform/SettingsStore.h"
#include "tests/app/AppObjectSupport.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace yvtest {

class DialogsTest : public AppObjectTest {
 protected:
  /// Started with the fake peer plug-in (or none) and the registered user
  /// 42 "ada" (ada@example.org) off line; the record was not restored.
  void StartWithPeer(bool peer = true) {
    if (peer) m_plugins = std::make_unique<PluginSet>(std::vector<std::string>{"full/libYVPeerSeek.so"});
    RegisteredUser();
    CYVRegistry().SetDWord("P2P", "bOnlineAtStart", 0);
    ASSERT_TRUE(Start());
    m_app->m_user.m_strEmail = "ada@example.org";
  }

  CYVWorkSpace& Base() { return m_app->m_workspace; }

  /// A new item of the base named so, under parent (the root by default).
  template <class T>
  T* Add(const std::string& name, CYVItem* parent = nullptr) {
    auto* item = new T(&Base());
    item->m_strName = name;
    Base().AddItem(item);
    (parent != nullptr ? parent : Base().m_pRoot)->SonAttach(item, false);
    return item;
  }

  /// The control of that object name ("ctl_eMail").
  template <class T>
  static T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  /// The lines of the fake peer plug-in's log that start with the entry.
  std::vector<std::string> PeerCalls(const std::string& entry) const {
    std::vector<std::string> calls;
    for (const std::string& line : m_plugins->Log("YVPeerSeek " + entry)) calls.push_back(line.substr(11));
    return calls;
  }
};

/// Types the text into the line edit of that object name.
inline void SetText(QWidget& window, const char* name, const std::string& text) {
  auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setText(QString::fromLatin1(text));
}

/// Every byte of the settings files.
inline std::string SettingsBytes() {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(yv::SettingsFolder())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    all += bytes.str();
  }
  return all;
}

}  // namespace yvtest
