/// @brief CCommandRouter: the program's command map: a handler and an update
/// rule per command id, the form here of the class library's message maps
/// and idle update.
#pragma once

#include "app/CCmdUI.h"
#include "platform/Types.h"

#include <functional>
#include <map>

/// One instance for the program. The application registers the commands of
/// the menus and tool bars; the frame registers its own (the tray's and the
/// reduced mode's button). User-interface thread only.
class CCommandRouter {
 public:
  using Handler = std::function<void()>;
  using UpdateRule = std::function<void(CCmdUI&)>;

  static CCommandRouter& Instance();

  /// An empty function removes the entry.
  void SetHandler(UINT id, Handler handler);
  void SetUpdateRule(UINT id, UpdateRule rule);
  bool HasHandler(UINT id) const;

  /// Runs the command's handler; false when it has none.
  bool Execute(UINT id) const;

  /// The command's state: its rule's answer (enabled unless the rule says
  /// otherwise); without a rule, enabled exactly when it has a handler (a
  /// command nobody handles shows disabled).
  void Update(CCmdUI& ui) const;

  /// An update pass of many commands: the hook runs with true before the
  /// first Update and with false after the last, so that the rules can share
  /// one look at the program's state. Passes do not nest.
  using PassHook = std::function<void(bool begin)>;
  void SetPassHook(PassHook hook);
  void BeginPass() const;
  void EndPass() const;

  /// Begins a pass for its lifetime.
  class Pass {
   public:
    Pass() { Instance().BeginPass(); }
    ~Pass() { Instance().EndPass(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
  };

 private:
  std::map<UINT, Handler> m_handlers;
  std::map<UINT, UpdateRule> m_rules;
  PassHook m_passHook;
};
