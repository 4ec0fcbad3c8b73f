/// @brief CYVRegistry: typed reads and writes over the user's settings file,
/// and the machine's read-only install path.
#include "platform/CYVRegistry.h"

#include "platform/Process.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

#include <cstdint>

namespace {

// The machine's settings are the install layout: only "Install Path" of the
// program key, the parent of the program's folder.
bool MachineValue(const std::string& section, const std::string& name, yv::SettingsValue& out) {
  if (!section.empty() || !yv::SameSettingName(name, "Install Path")) return false;
  std::string folder = yv::ProgramFolder();
  std::size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return false;
  out.type = yv::SettingsValue::String;
  out.text = folder.substr(0, slash);
  return true;
}

bool Lookup(HKEY root, const std::string& section, const std::string& name, yv::SettingsValue& out) {
  if (root == HKEY_CURRENT_USER) return yv::ReadSetting(section, name, out);
  if (root == HKEY_LOCAL_MACHINE) return MachineValue(section, name, out);
  return false;
}

}  // namespace

CYVRegistry::CYVRegistry(HKEY hRoot) : m_hRoot(hRoot) {}

CYVRegistry::~CYVRegistry() = default;

std::string CYVRegistry::GetString(const std::string& section, const std::string& name, const std::string& def) const {
  yv::SettingsValue value;
  if (!Lookup(m_hRoot, section, name, value)) return def;
  std::string text;
  if (value.type == yv::SettingsValue::String) {
    text = value.text;
  } else {
    for (int i = 0; i < 4; ++i) text += static_cast<char>((value.dword >> (8 * i)) & 0xFFu);
  }
  return text.substr(0, text.find('\0'));
}

DWORD CYVRegistry::GetDWord(const std::string& section, const std::string& name, DWORD def) const {
  yv::SettingsValue value;
  if (!Lookup(m_hRoot, section, name, value)) return def;
  if (value.type == yv::SettingsValue::DWord) return value.dword;
  // Read up to the first zero byte, as the text of a C string.
  const char* text = value.text.c_str();
  if (*text == '-') {
    // The rest read and negated, in two's complement ("--5" gives 5). Wider
    // than int, so that the negation of the clamped minimum is defined.
    std::int64_t rest = yv::ParseInt(text + 1);
    return static_cast<DWORD>(-rest);
  }
  return static_cast<DWORD>(yv::ParseInt(text));
}

void CYVRegistry::SetString(const std::string& section, const std::string& name, const std::string& text) const {
  if (m_hRoot != HKEY_CURRENT_USER) return;  // the machine's settings are read-only
  yv::SettingsValue value;
  value.type = yv::SettingsValue::String;
  value.text = text;
  yv::WriteSetting(section, name, value);
}

void CYVRegistry::SetDWord(const std::string& section, const std::string& name, DWORD value) const {
  if (m_hRoot != HKEY_CURRENT_USER) return;
  yv::SettingsValue setting;
  setting.type = yv::SettingsValue::DWord;
  setting.dword = value;
  yv::WriteSetting(section, name, setting);
}
