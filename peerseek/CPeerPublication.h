/// @brief CPeerPublication: what the local user lets other users see of their record, as the answers built from the
/// base show it.
#pragma once

#include <array>
#include <string>

class CInfosClient;

/// Each text of the user record that a publication flag hides is replaced
/// by a fixed word, which depends on the answer: the first card (kind 41)
/// and the first item details (42) read "anonymous" for the pseudonym and
/// "private" for the rest; the second card (44) reads "privé", the second
/// item details (46) "Privé".
class CPeerPublication {
 public:
  enum Form { kFirstForm, kSecondCard, kSecondItem };

  /// The first nine of the ten profile texts are the owner's in item
  /// details; the tenth, the community, goes only in the second card.
  static constexpr int kProfileTexts = 10;

  CPeerPublication(const CInfosClient& me, Form form);

  /// The login under "bPseudo".
  std::string pseudonym() const;
  /// The e-mail under "bEmail".
  std::string email() const;
  /// The user information under "bResume".
  std::string summary() const;
  /// First name and last name under "bName", company under "bCompany",
  /// address, post code, city and country under "bAdress", phone under
  /// "bPhone", web site under "bWeb", and the community always.
  std::array<std::string, kProfileTexts> profileTexts() const;

 private:
  std::string shown(int flag, const std::string& text) const { return flag != 0 ? text : m_strPrivate; }

  const CInfosClient& m_me;
  std::string m_strAnonymous;
  std::string m_strPrivate;
};
