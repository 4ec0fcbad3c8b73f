/// @brief CMailSystem: the desktop's mail system as the mail dialog uses it,
/// answering the result codes of the simple mail interface, and its real form
/// over xdg-email, which hands each mail to the user's composer.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CMailSystem {
 public:
  /// What Load found missing.
  enum LoadResult { kLoaded = 0, kNoLibrary, kNoSendMail, kNoLogon, kNoLogoff };
  /// Result codes of Logon and Send (0 is success).
  enum : int {
    kSuccess = 0,
    kUserAbort = 1,
    kFailure = 2,
    kLoginFailure = 3,
    kInsufficientMemory = 5,
    kTooManySessions = 8,
    kAttachmentOpenFailure = 9,
    kTextTooLarge = 18,
  };

  virtual ~CMailSystem() = default;
  virtual LoadResult Load() = 0;
  virtual int Logon(bool withUi) = 0;
  /// A failure known only after Send has answered, with its result code;
  /// called on another thread.
  using LateFailure = std::function<void(int code)>;
  /// One mail to one address, texts in Latin-1: the result once the mail is
  /// handed over (kSuccess) or refused. A mail system that hands it over in
  /// the background tells a failure found afterwards to late.
  virtual int Send(const std::string& address, const std::string& subject, const std::string& body,
                   const LateFailure& late) = 0;
  virtual void Logoff() = 0;

  /// The mail system the mail dialog makes (the real one unless a test
  /// installed its own; an empty function restores the real one).
  using Factory = std::function<std::unique_ptr<CMailSystem>()>;
  static void SetFactory(Factory factory);
  static std::unique_ptr<CMailSystem> Make();
};

/// xdg-email (package xdg-utils), found on the PATH. There is no logon. Each
/// mail is one "mailto:" argument that this class builds and percent-encodes
/// itself, so that nothing in an address or a text can add a header, a
/// recipient or an attachment; the program is run from an argument vector,
/// never through a shell. The user sends the mail from the composer.
///
/// xdg-email may run as long as the composer it opens (a mail program started
/// for the first time stays in the foreground): it is started and left to
/// run, never waited for on the user-interface thread nor killed. Send answers
/// once it has started; when it ends in failure (no composer could be
/// opened), late gets kFailure.
class CXdgMailSystem : public CMailSystem {
 public:
  /// Longest mailto handed over; a longer one is "Too much Message Text".
  static constexpr std::size_t kMaxMailto = 100000;

  LoadResult Load() override;
  int Logon(bool withUi) override;
  int Send(const std::string& address, const std::string& subject, const std::string& body,
           const LateFailure& late) override;
  void Logoff() override {}

  /// "mailto:<address>?subject=<subject>&body=<body>", each part converted
  /// from Latin-1 to UTF-8 and percent-encoded ("@" left as it is).
  static std::string Mailto(const std::string& address, const std::string& subject, const std::string& body);

 private:
  std::string m_strProgram;
};
