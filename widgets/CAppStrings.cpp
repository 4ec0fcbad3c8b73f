/// @brief CAppStrings: reading the tables from the resource.
#include "widgets/CAppStrings.h"

#include "platform/CYVRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <atomic>
#include <cstdio>

// The tables are a resource of this static library: referencing its
// initialiser here keeps it in every program that reads them.
static void initStringsResource() { Q_INIT_RESOURCE(strings); }

namespace {

std::atomic<UINT> g_language{CAppStrings::kFrench};

// "\n", "\t" and "\\" stand for a line feed, a tab and a backslash; any other
// backslash stays as it is.
QString unescape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      QChar next = text[i + 1];
      if (next == u'n' || next == u't' || next == u'\\') {
        out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : QChar(u'\\');
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::map<UINT, std::string> readTable(UINT language) {
  initStringsResource();
  std::map<UINT, std::string> table;
  QFile file(QStringLiteral(":/strings/%1.tsv").arg(language));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "yolvane: string table %u is missing\n", language);
    return table;
  }
  const QString all = QString::fromUtf8(file.readAll());
  for (const QString& line : all.split(u'\n', Qt::SkipEmptyParts)) {
    qsizetype tab = line.indexOf(u'\t');
    bool ok = false;
    UINT id = tab > 0 ? line.left(tab).toUInt(&ok) : 0;
    if (!ok) {
      std::fprintf(stderr, "yolvane: string table %u: a line without an identifier\n", language);
      continue;
    }
    QByteArray latin1 = unescape(line.mid(tab + 1)).toLatin1();
    table[id] = std::string(latin1.constData(), static_cast<std::size_t>(latin1.size()));
  }
  return table;
}

}  // namespace

void CAppStrings::SetLanguage(UINT language) { g_language = language == kEnglish ? kEnglish : kFrench; }

UINT CAppStrings::Language() { return g_language; }

void CAppStrings::LoadLanguageSetting() { SetLanguage(CYVRegistry().GetDWord("Options", "Language", kFrench)); }

const std::map<UINT, std::string>& CAppStrings::Table(UINT language) {
  // Both read once, on first use, from whichever thread comes first.
  static const std::map<UINT, std::string> french = readTable(kFrench);
  static const std::map<UINT, std::string> english = readTable(kEnglish);
  return language == kEnglish ? english : french;
}

std::string CAppStrings::Load(UINT id) {
  UINT language = Language();
  const auto& table = Table(language);
  auto it = table.find(id);
  if (it != table.end()) return it->second;
  std::fprintf(stderr, "yolvane: no string %u in table %u\n", id, language);
  return {};
}

std::string CAppStrings::Pick(const std::string& french, const std::string& english) {
  return Language() == kEnglish ? english : french;
}

bool CAppStrings::InstallQtTranslation(QCoreApplication& application) {
  if (Language() == kEnglish) return true;
  auto* translator = new QTranslator(&application);
  if (!translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
