/// @brief CMailSystem: the factory and the xdg-email form.
#include "app/CMailSystem.h"

#include "platform/Process.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QString>

namespace {

// Picks the mail system and hands mails to xdg-email. Make answers what the installed factory
// builds, else a CXdgMailSystem, whose Load must find the program before Send can start it. Send
// reports only the start; a bad exit reaches late afterwards.
CMailSystem::Factory& factory() {
  static CMailSystem::Factory f;
  return f;
}

// Latin-1 byte E9 becomes UTF-8 C3 A9, hence "%C3%A9"; characters in keep stay unescaped.
std::string encoded(const std::string& latin1, const QByteArray& keep) {
  const QByteArray utf8 = QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size())).toUtf8();
  return utf8.toPercentEncoding(keep).toStdString();
}

}  // namespace

void CMailSystem::SetFactory(Factory f) { factory() = std::move(f); }

std::unique_ptr<CMailSystem> CMailSystem::Make() {
  if (factory()) return factory()();
  return std::make_unique<CXdgMailSystem>();
}

CMailSystem::LoadResult CXdgMailSystem::Load() {
  m_strProgram = QStandardPaths::findExecutable(QStringLiteral("xdg-email")).toStdString();
  return m_strProgram.empty() ? kNoLibrary : kLoaded;
}

int CXdgMailSystem::Logon(bool /*withUi*/) { return kSuccess; }

std::string CXdgMailSystem::Mailto(const std::string& address, const std::string& subject, const std::string& body) {
  return "mailto:" + encoded(address, "@") + "?subject=" + encoded(subject, "") + "&body=" + encoded(body, "");
}

int CXdgMailSystem::Send(const std::string& address, const std::string& subject, const std::string& body,
                         const LateFailure& late) {
  if (m_strProgram.empty()) return kFailure;
  const std::string mailto = Mailto(address, subject, body);
  // Measured after encoding, where one accented letter takes six characters.
  if (mailto.size() > kMaxMailto) return kTextTooLarge;
  // late is captured by copy because the callback can run after Send has returned.
  const bool started =
      yv::StartProcess({m_strProgram, mailto}, yv::ProcessOptions{}, [late](const yv::ProcessResult& result) {
        // An exit code of 0 counts as success only when exited is set.
        if (!(result.exited && result.exitCode == 0) && late) late(kFailure);
      });
  return started ? kSuccess : kFailure;
}
