/// @brief CPeerPublicMessage: the public categories of a user (kind 51), the answer to a request of kind 50.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peerseek/CPeerMessage.h"

class CPeerBodyReader;

/// Body: recipient U8, sender U8, category count N4, per category name
/// TEXT and identifier I8, reply window U8. The program never reads this
/// record: it is handed to the reply window as it came.
class CPeerPublicMessage : public CPeerMessage {
 public:
  explicit CPeerPublicMessage(std::int32_t kind = YVMSG_PUBLIC_CI, std::int32_t mode = YVMODE_DEFAULT);
  CPeerPublicMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode);

  /// The count written is that of the two lists (the shorter, should they
  /// differ), cut to what an N4 carries.
  unsigned write(char* buffer) override;
  bool read(CPeerBodyReader& in);

  std::uint32_t m_nRecipientUID = 0;
  std::uint32_t m_nSenderUID = 0;
  /// Parallel, in wire order.
  std::vector<std::string> m_lstNames;
  std::vector<std::uint32_t> m_arIdents;
  std::uint32_t m_hReplyWnd = 0;
};
