/// @brief CCommandRouter: handlers and update rules by command id.
#include "app/CCommandRouter.h"

// Holds two maps keyed by command id, handlers and update rules, in one shared instance. Execute
// runs a handler and Update fills in a CCmdUI from the rule; BeginPass and EndPass bracket a run
// of updates through the optional hook.
CCommandRouter& CCommandRouter::Instance() {
  static CCommandRouter router;
  return router;
}

void CCommandRouter::SetHandler(UINT id, Handler handler) {
  if (handler)
    m_handlers[id] = std::move(handler);
  else
    m_handlers.erase(id);
}

void CCommandRouter::SetUpdateRule(UINT id, UpdateRule rule) {
  if (rule)
    m_rules[id] = std::move(rule);
  else
    m_rules.erase(id);
}

bool CCommandRouter::HasHandler(UINT id) const { return m_handlers.count(id) != 0; }

bool CCommandRouter::Execute(UINT id) const {
  auto it = m_handlers.find(id);
  if (it == m_handlers.end()) return false;
  // A copy: the handler may replace its own entry.
  Handler handler = it->second;
  handler();
  return true;
}

void CCommandRouter::Update(CCmdUI& ui) const {
  auto it = m_rules.find(ui.m_nID);
  if (it != m_rules.end()) {
    // Enabled is set before the rule runs, so a rule that sets just a tick or a text leaves the
    // command enabled.
    ui.Enable(true);
    it->second(ui);
  } else {
    ui.Enable(HasHandler(ui.m_nID));
  }
}

void CCommandRouter::SetPassHook(PassHook hook) { m_passHook = std::move(hook); }

void CCommandRouter::BeginPass() const {
  if (m_passHook) m_passHook(true);
}

void CCommandRouter::EndPass() const {
  if (m_passHook) m_passHook(false);
}
