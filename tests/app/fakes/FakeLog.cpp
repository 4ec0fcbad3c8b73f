/// @brief The fakes' call log.
#include "tests/app/fakes/FakeLog.h"

#include "core/CYVItem.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace yvfake {

void Log(const char* library, const std::string& line) {
  const char* path = std::getenv("YVFAKE_LOG");
  if (path == nullptr || *path == '\0') return;
  std::string text = std::string(library) + " " + line + "\n";
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = write(fd, text.data(), text.size());
  (void)written;
  close(fd);
}

std::string Text(const std::string* text) { return text != nullptr ? *text : std::string("null"); }

std::string Secret(const std::string* text) {
  if (text == nullptr) return "null";
  return "<" + std::to_string(text->size()) + " chars>";
}

std::string Item(const CYVItem* item) { return item != nullptr ? item->m_strName : std::string("null"); }

std::string Widget(const QWidget* widget) { return widget != nullptr ? "window" : "null"; }

}  // namespace yvfake
