/// @brief CDlgOptions: the pages, ApplyOptions and SendUserInfo.
#include "app/CDlgOptions.h"

#include "app/CDlgProxy.h"
#include "app/CLaunchAtStart.h"
#include "app/CMainFrame.h"
#include "app/CPeerSeekPlugin.h"
#include "app/CTabOptionsGeneral.h"
#include "app/CTabOptionsP2P.h"
#include "app/CTabOptionsUser.h"
#include "app/CYolvaneApp.h"
#include "platform/CYVRegistry.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "widgets/CAppStrings.h"
#include "widgets/CDialogTools.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Builds the options sheet and applies what its pages hold. ApplyOptions takes the general, P2P
// and user pages in turn, skips those never shown, and writes the accepted values to the registry
// and to the running application. The user page goes through SendUserInfo, which checks the
// fields, fills a working record, has the peer plug-in send it and waits for the answer. Its code
// decides whether the record is copied into the application's user or a message is shown. During
// the wait m_bWaiting blocks the sheet's commands and its closing.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A text of blanks only gives an empty string: begin then equals the size, a start that substr
// accepts with length 0.
std::string trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

/// The e-mail test on the trimmed text.
bool validEmail(const std::string& mail) {
  if (mail.find_first_of(" \t\n#") != std::string::npos) return false;
  const std::size_t at = mail.find('@');
  if (at == std::string::npos || at == 0 || at == mail.size() - 1) return false;
  if (mail[at + 1] == '.') return false;
  if (mail.find('@', at + 1) != std::string::npos) return false;
  if (mail.find('.', at + 2) == std::string::npos) return false;
  return mail.back() != '.';
}

/// One reference to a new event, let go with the holder.
struct EventRef {
  // Create gives one reference and the destructor returns it on each way out of SendUserInfo.
  // Copying is forbidden because two holders would release the same reference twice.
  EventRef() : p(yv::RequestEvent::Create()) {}
  ~EventRef() { p->Release(); }
  EventRef(const EventRef&) = delete;
  EventRef& operator=(const EventRef&) = delete;
  yv::RequestEvent* p;
};

}  // namespace

CDlgOptions::CDlgOptions(const std::string& caption, QWidget* parent, int firstPage)
    : QDialog(parent),
      m_pInfos(std::make_unique<CInfosClient>()),
      m_tabs(new QTabWidget(this)),
      m_btnOK(new QPushButton(QStringLiteral("OK"), this)),
      m_btnCancel(new QPushButton(CDialogTools::Pick("Annuler", "Cancel"), this)),
      m_btnApply(new QPushButton(CDialogTools::Pick("Appliquer", "Apply"), this)),
      // Nothing is done with a contact going off line while the sheet is open.
      m_receiver(this, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }) {
  setObjectName(QStringLiteral("dlg_Options"));
  setWindowTitle(CDialogTools::Latin1(caption));
  // Without the peer plug-in the user and P2P pages are not made. The code below tests their
  // pointers before it uses them.
  const bool peer = theApp != nullptr && theApp->m_bPeerSeekLoaded;
  if (peer) {
    m_pageUser = new CTabOptionsUser(m_tabs);
    m_pageUser->m_onModified = [this] { SetModified(); };
    m_tabs->addTab(m_pageUser, CDialogTools::Pick("Informations personnelles", "Personal informations"));
  }
  m_pageGeneral = new CTabOptionsGeneral(m_tabs);
  m_tabs->addTab(m_pageGeneral, CDialogTools::Pick("Options G\xE9n\xE9rales", "General Options"));
  if (peer) {
    m_pageP2P = new CTabOptionsP2P(m_tabs);
    m_pageP2P->m_onModified = [this] { SetModified(); };
    m_tabs->addTab(m_pageP2P, CDialogTools::Pick("Options P2P", "P2P Options"));
  }
  // The tab widget builds every page now: each loads its values here, and
  // only the pages the user shows take part in ApplyOptions.
  if (m_pageUser != nullptr) m_pageUser->OnInitDialog();
  m_pageGeneral->OnInitDialog();
  if (m_pageP2P != nullptr) m_pageP2P->OnInitDialog();
  // The index counts the tabs that exist. Without the peer plug-in only 0 is valid, and a value
  // out of range leaves the default tab.
  if (firstPage >= 0 && firstPage < m_tabs->count()) m_tabs->setCurrentIndex(firstPage);

  m_btnOK->setObjectName(QStringLiteral("ctl_1"));
  m_btnOK->setDefault(true);
  m_btnCancel->setObjectName(QStringLiteral("ctl_2"));
  m_btnApply->setObjectName(QStringLiteral("ctl_12321"));
  // Placed after the pages' OnInitDialog, so a SetModified call made while they load cannot leave
  // Apply enabled.
  m_btnApply->setEnabled(false);
  connect(m_btnOK, &QPushButton::clicked, this, [this] { OnCommand(1); });
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCommand(2); });
  connect(m_btnApply, &QPushButton::clicked, this, [this] { OnCommand(ID_APPLY_NOW); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_btnOK);
  buttons->addWidget(m_btnCancel);
  buttons->addWidget(m_btnApply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addLayout(buttons);
}

CDlgOptions::~CDlgOptions() = default;

void CDlgOptions::SetModified() { m_btnApply->setEnabled(true); }

// QDialog also comes here for Escape and for the window's close box, which do not pass through
// OnCommand; hence its own test of m_bWaiting.
void CDlgOptions::reject() {
  // Not while the server's answer is awaited: the wait ends on its own.
  if (m_bWaiting) return;
  QDialog::reject();
}

void CDlgOptions::OnCommand(UINT id) {
  // A second apply during the wait would replace m_pInfos while the pending request still points
  // to the old record.
  if (m_bWaiting) return;
  switch (id) {
    case 1:
      // A refused page keeps the sheet open: on a first run closing would
      // end the program and lose what was typed.
      if (ApplyOptions()) QDialog::accept();
      break;
    case ID_APPLY_NOW:
      ApplyOptions();
      break;
    case 2:
      QDialog::reject();
      break;
    default:
      break;
  }
}

// The pages are applied one by one, with no rollback: if the user page is refused, the general and
// P2P values are already saved. The result is false as soon as one page is refused, and OK then
// leaves the sheet open.
bool CDlgOptions::ApplyOptions() {
  if (theApp == nullptr) return false;
  CYVRegistry registry;
  bool accepted = true;

  // 1. General page.
  if (m_pageGeneral->WasShown()) {
    m_pageGeneral->UpdateData(true);
    theApp->m_bReadLastBase = m_pageGeneral->m_bReadLastBase;
    registry.SetDWord("Options", "bReadLastBase", static_cast<DWORD>(m_pageGeneral->m_bReadLastBase));
    registry.SetDWord("Options", "bLaunchAtStart", static_cast<DWORD>(m_pageGeneral->m_bLaunchAtStart));
    CLaunchAtStart::Apply(m_pageGeneral->m_bLaunchAtStart != 0,
                          CYVRegistry(HKEY_LOCAL_MACHINE).GetString("", "Install Path", ""));
  }

  // 2. P2P page.
  if (m_pageP2P != nullptr && m_pageP2P->WasShown()) {
    // A refused page writes none of its values and is brought to the front. The user page below is
    // still handled.
    if (!m_pageP2P->UpdateData(true)) {
      m_tabs->setCurrentWidget(m_pageP2P);
      accepted = false;
    } else {
      CTabOptionsP2P& page = *m_pageP2P;
      CYVWorkSpace& base = theApp->m_workspace;
      base.m_nEnergyQry = page.m_nEnergyQry;
      base.m_nNbCtcByQry = page.m_nNbCtcByQry;
      base.m_nPertinenceQry = page.m_nPertinenceQry;
      registry.SetDWord("P2P", "bOnlineAtStart", static_cast<DWORD>(page.m_bOnlineAtStart));
      registry.SetDWord("P2P", "EnergyQry", static_cast<DWORD>(page.m_nEnergyQry));
      registry.SetDWord("P2P", "PertinenceQry", static_cast<DWORD>(page.m_nPertinenceQry));
      registry.SetDWord("P2P", "NbCtcByQry", static_cast<DWORD>(page.m_nNbCtcByQry));
      registry.SetDWord("P2P", "UseProxy", static_cast<DWORD>(page.m_bUseProxy));
      registry.SetString("P2P", "MainP2PNode", page.m_strMainP2PNode);
      // Must come before the user page is handled: SendUserInfo copies this server into its
      // request, so a node changed in the same apply is used at once.
      theApp->m_user.m_strServer = page.m_strMainP2PNode;
      // The page supplies only the use flag. The address, the login and the password are read from
      // where they are stored, then everything is handed to the plug-in so that the change takes
      // effect without a restart.
      std::string proxy = registry.GetString("P2P", "IPproxy", "000.000.000.000:0000");
      const bool useLogin = registry.GetDWord("P2P", "UseLogin", 0) != 0;
      std::string login = registry.GetString("P2P", "ProxyLogin", "");
      std::string password = CDlgProxy::ProxyPassword();
      theApp->m_pPeerSeek->fSetProxyParams(page.m_bUseProxy != 0, useLogin, &proxy, &login, &password);
    }
  }

  // 3. User page.
  if (m_pageUser != nullptr && m_pageUser->WasShown()) {
    // 5 is the only success code, whether the server accepted the data or nothing needed sending.
    const int code = SendUserInfo();
    if (code == 5) {
      CInfosClient& user = theApp->m_user;
      const CInfosClient& w = *m_pInfos;
      // Copied from the working record, not from the page, so the user receives what the request
      // ended with, the number included. The server, the old password and the request status stay
      // out.
      user.m_strLogin = w.m_strLogin;
      user.m_strPassword = w.m_strPassword;
      user.m_strEmail = w.m_strEmail;
      user.m_bLoginAtStart = w.m_bLoginAtStart;
      user.m_bEmail = w.m_bEmail;
      user.m_nSpeed = w.m_nSpeed;
      user.m_strUserInfo = w.m_strUserInfo;
      user.m_nUID = w.m_nUID;
      user.m_bAddress = w.m_bAddress;
      user.m_bCompany = w.m_bCompany;
      user.m_bName = w.m_bName;
      user.m_bPhone = w.m_bPhone;
      user.m_bWeb = w.m_bWeb;
      user.m_bResume = w.m_bResume;
      user.m_strAddress = w.m_strAddress;
      user.m_strCity = w.m_strCity;
      user.m_strCompany = w.m_strCompany;
      user.m_strCountry = w.m_strCountry;
      user.m_strGroup = w.m_strGroup;
      user.m_strPhone = w.m_strPhone;
      user.m_strWeb = w.m_strWeb;
      user.m_strZip = w.m_strZip;
      user.m_strFirstName = w.m_strFirstName;
      user.m_strLastName = w.m_strLastName;
      user.m_bPseudo = 1;
      // Without a keyring the password is not kept; the rest is.
      if (!user.SaveToRegistry()) CMainFrame::ShowMessage(3, 62001, "", 0);
    } else {
      // One row per failure code, so one message at most. A password of 5 characters returns 1 and
      // shows text 61455.
      static constexpr struct {
        int code;
        UINT id;
      } kMessages[] = {{0, 61572}, {1, 61455}, {2, 61454}, {3, 61573}, {4, 61458}, {9, 61461}, {11, 61583}};
      for (const auto& m : kMessages)
        if (m.code == code) CMainFrame::ShowMessage(3, m.id, "", 0);
      m_tabs->setCurrentWidget(m_pageUser);
      accepted = false;
    }
    // Run after success and failure alike.
    m_pageUser->UpdateRegisteredState();
  }
  return accepted;
}

// Returns 3 for an empty e-mail, 0 for a malformed one, 4 for an empty login, 2 for an empty
// password, 1 for a short one, 9 when the server answers 0, 11 for no answer or another status,
// and 5 on success. The tests stop at the first fault, before a request is made.
int CDlgOptions::SendUserInfo() {
  CTabOptionsUser& page = *m_pageUser;
  CInfosClient& app = theApp->m_user;

  // 1. The fields.
  page.UpdateData(true);
  CInfosClient& f = page.m_fields;

  // 2. E-mail, tested trimmed, kept as typed.
  const std::string mail = trimmed(f.m_strEmail);
  if (mail.empty()) return 3;
  if (!validEmail(mail)) return 0;

  // 3. Login, trimmed on the page too.
  f.m_strLogin = trimmed(f.m_strLogin);
  // Puts the trimmed login back on the page before the test, so a login of blanks is seen as
  // empty.
  page.UpdateData(false);
  if (f.m_strLogin.empty()) return 4;

  // 4. Password, as typed.
  if (f.m_strPassword.empty()) return 2;
  // Length is counted in bytes of the string: 7 is refused, 8 passes. The empty case was taken out
  // first to get its own message.
  if (f.m_strPassword.size() < 8) return 1;

  // 5. A new working record for this request.
  m_pInfos = std::make_unique<CInfosClient>();
  // The request works on this record, so a refusal leaves theApp->m_user untouched.
  CInfosClient& w = *m_pInfos;
  w.m_strOldPassword = app.m_strPassword;
  // An empty or non-numeric text becomes 0, which counts as not registered in the test below.
  w.m_nUID = static_cast<std::uint32_t>(std::strtoul(page.m_strUID.c_str(), nullptr, 10));
  w.m_strPassword = f.m_strPassword;
  w.m_strEmail = f.m_strEmail;
  w.m_strLogin = f.m_strLogin;
  w.m_strUserInfo = f.m_strUserInfo;
  w.m_strAddress = f.m_strAddress;
  w.m_strCity = f.m_strCity;
  w.m_strCompany = f.m_strCompany;
  w.m_strCountry = f.m_strCountry;
  w.m_strPhone = f.m_strPhone;
  w.m_strWeb = f.m_strWeb;
  w.m_strZip = f.m_strZip;
  w.m_strLastName = f.m_strLastName;
  w.m_strFirstName = f.m_strFirstName;
  w.m_strGroup = f.m_strGroup;
  w.m_bLoginAtStart = f.m_bLoginAtStart;
  w.m_bEmail = f.m_bEmail;
  w.m_bAddress = f.m_bAddress;
  w.m_bCompany = f.m_bCompany;
  w.m_bName = f.m_bName;
  w.m_bPhone = f.m_bPhone;
  w.m_bWeb = f.m_bWeb;
  w.m_bResume = f.m_bResume;
  w.m_nSpeed = f.m_nSpeed;
  w.m_strServer = app.m_strServer;

  // 6. Nothing the server keeps changed.
  const bool same = w.m_strPassword == app.m_strPassword && w.m_strEmail == app.m_strEmail &&
                    w.m_strLogin == app.m_strLogin && w.m_strUserInfo == app.m_strUserInfo &&
                    w.m_strAddress == app.m_strAddress && w.m_strCity == app.m_strCity &&
                    w.m_strCompany == app.m_strCompany && w.m_strCountry == app.m_strCountry &&
                    w.m_strPhone == app.m_strPhone && w.m_strWeb == app.m_strWeb && w.m_strZip == app.m_strZip &&
                    w.m_strFirstName == app.m_strFirstName && w.m_strLastName == app.m_strLastName;
  // Number 0 forces a request even when the data are equal. The flags and m_nSpeed are not
  // compared: changing only those returns 5 without a request, and ApplyOptions still saves them.
  if (same && w.m_nUID != 0) return 5;

  // 7. The request, with a new event; the plug-in holds its own reference.
  EventRef event;
  // Marks the request as unanswered until the plug-in fills in the record.
  w.m_nRequestStatus = -2;
  // An update needs both a known number and a restored user; in other cases the restore call is
  // used.
  if (app.m_nUID != 0 && app.m_bRestored) {
    theApp->m_pPeerSeek->fUpdateMyInfosEx(&w, event.p);
  } else {
    theApp->m_pPeerSeek->fRestoreMeEx(&w, event.p);
  }
  // The states are saved, not just set back to enabled: after OK without a change, Apply was
  // disabled and must stay so.
  const bool enabled[] = {m_btnOK->isEnabled(), m_btnCancel->isEnabled(), m_btnApply->isEnabled()};
  m_btnOK->setEnabled(false);
  m_btnCancel->setEnabled(false);
  m_btnApply->setEnabled(false);
  // Set only around the wait, and cleared before the answer is handled, so the sheet accepts
  // commands again whatever the outcome.
  m_bWaiting = true;
  const bool answered = theApp->WaitWithMessages(event.p);
  m_bWaiting = false;
  m_btnOK->setEnabled(enabled[0]);
  m_btnCancel->setEnabled(enabled[1]);
  m_btnApply->setEnabled(enabled[2]);

  // 8. By the answer; without one the record is not read.
  const std::int32_t status = answered ? w.m_nRequestStatus : -2;
  if (status == 0) {
    theApp->AddConsoleLine(CAppStrings::Load(61579));
    return 9;
  }
  // Covers a wait without an answer (-2) and each status other than 0 and 1; the server used is
  // then reported as tried.
  if (status != 1) {
    theApp->AddConsoleLine(CAppStrings::Load(61583));
    theApp->TellServerTried(w.m_strServer);
    return 11;
  }
  m_bRegistered = true;
  f.m_nUID = w.m_nUID;
  // The text is updated with the number, because the next call reads the number from this text.
  page.m_strUID = std::to_string(w.m_nUID);
  f.m_bLoginAtStart = w.m_bLoginAtStart;
  f.m_bEmail = w.m_bEmail;
  f.m_strLogin = w.m_strLogin;
  f.m_strPassword = w.m_strPassword;
  f.m_strEmail = w.m_strEmail;
  f.m_strUserInfo = w.m_strUserInfo;
  f.m_bAddress = w.m_bAddress;
  f.m_bCompany = w.m_bCompany;
  f.m_bName = w.m_bName;
  f.m_bPhone = w.m_bPhone;
  f.m_bWeb = w.m_bWeb;
  f.m_bResume = w.m_bResume;
  f.m_strAddress = w.m_strAddress;
  f.m_strCity = w.m_strCity;
  f.m_strCompany = w.m_strCompany;
  f.m_strCountry = w.m_strCountry;
  f.m_strPhone = w.m_strPhone;
  f.m_strWeb = w.m_strWeb;
  f.m_strZip = w.m_strZip;
  f.m_strFirstName = w.m_strFirstName;
  f.m_strLastName = w.m_strLastName;
  f.m_strGroup = w.m_strGroup;
  // Shows the returned values; without it the next UpdateData(true) would read the old controls
  // over them.
  page.UpdateData(false);
  theApp->AddConsoleLine(CAppStrings::Load(61589));
  return 5;
}
