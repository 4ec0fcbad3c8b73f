/// @brief CPeerContactMessage: a contact card (kind 41), one user's category as the base of another files it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peerseek/CPeerMessage.h"

class CPeerBodyReader;
class CPeerBodyWriter;
class CYVContact;
class CYVWorkSpace;

/// Body: query identifier U8 (0 when the card answers no query), category
/// identifier at the owner U8, owner U8, category name TEXT, sender U8,
/// pseudonym TEXT, e-mail WORD, summary TEXT, word count N4 (at most 100),
/// per word TEXT+ and REAL. The e-mail is a WORD: a card that shows an
/// empty one reads at no receiver.
class CPeerContactMessage : public CPeerMessage {
 public:
  /// A card to send.
  explicit CPeerContactMessage(std::int32_t kind = YVMSG_CONTACT_INFO, std::int32_t mode = YVMODE_DEFAULT);
  /// A card read from a received frame.
  CPeerContactMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode);

  unsigned write(char* buffer) override;
  bool read(CPeerBodyReader& in);

  /// Files the card as a contact of the base and returns it, or none when
  /// the base already has a contact for that owner and category, or when
  /// the card answers a query the base does not run. A card of a query
  /// goes under that query; another under the selected category (the root
  /// when the selection is not a category), or under its best category
  /// when the base files automatically. The contact is new and on line,
  /// named pseudonym + ":" + category name, and its profile comes from the
  /// card's words.
  CYVContact* createContact(CYVWorkSpace* base);

  std::uint32_t m_nQueryID = 0;
  std::uint32_t m_nCategoryID = 0;
  std::uint32_t m_nOwnerUID = 0;
  std::string m_strCategoryName;
  std::uint32_t m_nSenderUID = 0;
  std::string m_strPseudo;
  std::string m_strEmail;
  std::string m_strResume;
  /// Parallel, in wire order.
  std::vector<std::string> m_lstWords;
  std::vector<float> m_arWeights;

 protected:
  /// The fields between the summary and the words: none in this kind.
  virtual void writeProfileTexts(CPeerBodyWriter& out);
  virtual bool readProfileTexts(CPeerBodyReader& in);
  virtual void copyProfileTexts(CYVContact& contact) const;
};
