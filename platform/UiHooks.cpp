/// @brief The hooks and their defaults.
#include "platform/UiHooks.h"

#include <cstdio>
#include <mutex>

namespace yv {
namespace {

struct Hooks {
  std::mutex mutex;
  MessageBoxHook messageBox;
  RepaintHook repaint;
  TextHook text;
};

// Never deleted, so the hooks still exist for code that runs during static destruction at exit.
Hooks& hooks() {
  static Hooks* h = new Hooks;
  return *h;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(hooks().mutex);
  hooks().messageBox = std::move(hook);
}

void SetRepaintHook(RepaintHook hook) {
  std::lock_guard lock(hooks().mutex);
  hooks().repaint = std::move(hook);
}

void SetTextHook(TextHook hook) {
  std::lock_guard lock(hooks().mutex);
  hooks().text = std::move(hook);
}

int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) {
  // The copy is called after the lock is released: a hook may take long, or install a hook or show
  // another box itself, which would deadlock on this non-recursive mutex.
  MessageBoxHook hook;
  {
    std::lock_guard lock(hooks().mutex);
    hook = hooks().messageBox;
  }
  if (hook) return hook(text, caption, type);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return IDOK;
}

void RepaintWindowNow(HWND window) {
  if (window == 0) return;
  RepaintHook hook;
  {
    std::lock_guard lock(hooks().mutex);
    hook = hooks().repaint;
  }
  if (hook) hook(window);
}

std::string TableText(UINT id, const char* fallback) {
  TextHook hook;
  {
    std::lock_guard lock(hooks().mutex);
    hook = hooks().text;
  }
  std::string text = hook ? hook(id) : std::string();
  // A hook that returns an empty text counts as no hook, so the fallback is used; a null fallback
  // leaves the result empty.
  return text.empty() && fallback != nullptr ? std::string(fallback) : text;
}

}  // namespace yv
