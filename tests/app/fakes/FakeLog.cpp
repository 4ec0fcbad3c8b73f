/// @brief The fakes' call log.
#include "tests/app/fakes/FakeLog.h"

#include "core/CYVItem.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>

namespace yvfake {

void Log(const char* library, const std::string& line) {
  const char* path = std::getenv("YVFAKE_LOG");
  if (path == nullptr || *path == '\0') return;
  // The line is joined before the file is opened so that it goes out in one write; several writes
  // could let another thread's line in between.
  std::string text = std::string(library) + " " + line + "\n";
  // O_APPEND puts each write at the file's current end, so libraries that open the log separately
  // add to it instead of overwriting one another.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = write(fd, text.data(), text.size());
  (void)written;
  close(fd);
}

std::string Text(const std::string* text) {
  return text != nullptr ? *text : std::string("null");
}

std::string Secret(const std::string* text) {
  if (text == nullptr) return "null";
  return "<" + std::to_string(text->size()) + " chars>";
}

std::string Item(const CYVItem* item) {
  return item != nullptr ? item->m_strName : std::string("null");
}

std::string Widget(const QWidget* widget) {
  return widget != nullptr ? "window" : "null";
}

// A null slot returns false before any widget is made. With a parent, Qt deletes the page along
// with it; without one, whoever takes the page from slot must delete it.
bool Page(QWidget** slot, QWidget* parent, const char* library) {
  if (slot == nullptr) return false;
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("page_") + QLatin1String(library));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QLatin1String(library), page));
  *slot = page;
  return true;
}

}  // namespace yvfake
