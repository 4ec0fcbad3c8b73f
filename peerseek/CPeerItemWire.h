/// @brief CPeerItemWire: the item details message (kinds 42 and 46) over the program's record.
#pragma once

#include "peerseek/PeerExchangeBodies.h"

/// The two kinds share the record and differ in their body: the second
/// form carries the owner's nine profile texts. The kind decides which
/// body is written and read.
class CPeerItemWire : public CPeerWire<CPeerItemMessage> {
 public:
  using CPeerWire::CPeerWire;

  unsigned write(char* buffer) override;
  /// Reads the whole body into a fresh record.
  bool read(CPeerBodyReader& in);

 private:
  bool second() const { return m_nKind == YVMSG_ITEM_INFO2; }
};
