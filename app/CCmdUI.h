/// @brief CCmdUI: what an update rule says of one command: enabled,
/// ticked, text. The frame applies it to the command's menu entry and button.
#pragma once

#include "platform/Types.h"

#include <optional>
#include <string>

class CCmdUI {
 public:
  explicit CCmdUI(UINT id) : m_nID(id) {}

  void Enable(bool on = true) { m_bEnabled = on; }
  /// 0 clear, 1 ticked (a tool-bar button shown pressed).
  void SetCheck(int check = 1) { m_check = check != 0; }
  /// A menu entry's text (Latin-1); buttons have none.
  void SetText(const std::string& text) { m_text = text; }

  UINT m_nID;
  bool m_bEnabled = true;
  /// Set only when the rule said so: a button's pressed state otherwise
  /// stays what the frame made it.
  std::optional<bool> m_check;
  std::optional<std::string> m_text;
};
