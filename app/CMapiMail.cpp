/// @brief CMapiMail: loading, logon, sending and their failure boxes.
#include "app/CMapiMail.h"

#include "platform/UiHooks.h"

#include <mutex>
#include <set>

namespace {
constexpr const char* kMapiFailure = "Test Mail - MAPI Failure";
}

// The constructor loads the mail system, then logs on, and keeps m_pSystem only if both succeed.
// After a failure it shows one box and leaves the object inert: Send then returns false and the
// destructor skips Logoff.
CMapiMail::CMapiMail() : m_pSystem(CMailSystem::Make()) {
  static constexpr struct {
    CMailSystem::LoadResult result;
    const char* text;
    const char* caption;
  } kLoadFailures[] = {
      {CMailSystem::kNoLibrary, "Unable to find MAPI32 Library", "LoadLibrary(MAPI32)"},
      {CMailSystem::kNoSendMail, "Unable to find MAPISendMail", "GetProcAddress(MAPISendMail)"},
      {CMailSystem::kNoLogon, "Unable to find MAPILogon", "GetProcAddress(MAPILogon)"},
      {CMailSystem::kNoLogoff, "Unable to find MAPILogoff", "GetProcAddress(MAPILogoff)"},
  };
  const CMailSystem::LoadResult loaded = m_pSystem->Load();
  if (loaded != CMailSystem::kLoaded) {
    for (const auto& f : kLoadFailures)
      if (f.result == loaded) yv::ShowMessageBox(f.text, f.caption, MB_OK | MB_ICONSTOP);
    m_pSystem.reset();
    return;
  }
  int code = m_pSystem->Logon(false);
  // A failed first logon is retried with the flag set. Only the second attempt's code is reported,
  // so the first failure stays silent.
  if (code != CMailSystem::kSuccess) code = m_pSystem->Logon(true);
  if (code != CMailSystem::kSuccess) {
    std::string text;
    std::string caption;
    LogonFailure(code, text, caption);
    yv::ShowMessageBox(text, caption, MB_OK | MB_ICONSTOP);
    m_pSystem.reset();
    return;
  }
  m_bLoggedOn = true;
}

CMapiMail::~CMapiMail() {
  // Logoff pairs only with a logon that succeeded.
  if (m_bLoggedOn && m_pSystem) m_pSystem->Logoff();
}

void CMapiMail::LogonFailure(int code, std::string& text, std::string& caption) {
  caption = kMapiFailure;
  switch (code) {
    case 1: text = "User requested to cancel mail"; break;
    case 3: text = "Invalid Mail Logon"; break;
    case 5:
      text = "Insufficient memory available.  Close some applications before attempting to transmit again.";
      break;
    case 8: text = "Mail system busy.  Try to transmit later"; break;
    default: text = "Unknown Mail System Failure"; break;
  }
}

// Codes 9, 11 and 12 give the same text, but 11 and 12 replace the default caption with
// kMapiFailure. Unlisted codes get the default text, so both strings are set for any code.
void CMapiMail::SendFailure(int code, std::string& text, std::string& caption) {
  caption = "MAPISendFile";
  switch (code) {
    case 1: text = "User Requested Mail Cancel"; break;
    case 3: text = "Not Logged In"; break;
    case 5: text = "Not enough memory to send a message"; break;
    case 9: text = "Unable to attach file"; break;
    case 10:
    case 14:
    case 21: text = "Unable to resolve"; break;
    case 11:
    case 12:
      text = "Unable to attach file";
      caption = kMapiFailure;
      break;
    case 15: text = "Unknown recipient"; break;
    case 18: text = "Too much Message Text"; break;
    default: text = "Undefined Failure"; break;
  }
}

// Remembers the failure codes already shown, across all sends of one CMapiMail.
struct CMapiMail::CTold {
  std::mutex lock;
  std::set<int> codes;

  /// The failure's box, unless this session told that failure already.
  void Show(int code) {
    {
      std::lock_guard<std::mutex> guard(lock);
      // insert reports false for a code already present: two failures with code 3 give one box,
      // and a later 15 still gets its own. The lock ends with this block, so an open box doesn't
      // hold up another thread's report.
      if (!codes.insert(code).second) return;
    }
    std::string text;
    std::string caption;
    CMapiMail::SendFailure(code, text, caption);
    yv::ShowMessageBox(text, caption, MB_OK | MB_ICONSTOP);
  }
};

bool CMapiMail::Send(const std::string& address, const std::string& subject, const std::string& body) {
  if (!m_bLoggedOn || !m_pSystem) return false;
  if (!m_pTold) m_pTold = std::make_shared<CTold>();
  // A failure found once the dialog has closed gets its box all the same
  // (the message boxes may be asked for from any thread).
  const std::shared_ptr<CTold> told = m_pTold;
  // The callback holds its own reference to the record, which therefore outlives this object if a
  // failure comes late. A true result thus doesn't rule out a later failure box.
  const int code = m_pSystem->Send(address, subject, body, [told](int late) { told->Show(late); });
  if (code == CMailSystem::kSuccess) return true;
  told->Show(code);
  return false;
}
