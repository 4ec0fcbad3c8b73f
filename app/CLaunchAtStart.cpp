/// @brief CLaunchAtStart: the autostart entry written and removed.
#include "app/CLaunchAtStart.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>

std::string CLaunchAtStart::EntryPath() {
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = std::string(home) + "/.config";
  } else {
    return {};
  }
  return config + "/autostart/yolvane.desktop";
}

std::string CLaunchAtStart::ExecValue(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The value is a string before it is a command line: its backslashes are
  // escaped once more.
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

void CLaunchAtStart::Apply(bool on, const std::string& installPath) {
  const std::string path = EntryPath();
  if (path.empty()) return;
  const QString entry = QFile::decodeName(QByteArray::fromStdString(path));
  if (!on) {
    QFile::remove(entry);
    return;
  }
  if (installPath.empty()) return;
  std::string program = installPath;
  while (program.size() > 1 && program.back() == '/') program.pop_back();
  program += "/bin/yolvane";
  // A line break would end the entry's line and add keys of its own.
  for (unsigned char c : program)
    if (c < 0x20 || c == 0x7F) return;
  QDir().mkpath(QFileInfo(entry).absolutePath());
  QSaveFile file(entry);
  if (!file.open(QIODevice::WriteOnly)) return;
  const std::string text = "[Desktop Entry]\nType=Application\nName=Yolvane Community\nExec=" + ExecValue(program) + "\n";
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.commit();
}
