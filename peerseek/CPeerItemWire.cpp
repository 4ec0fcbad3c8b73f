/// @brief CPeerItemWire: the item details message (kinds 42 and 46) over the program's record.
#include "peerseek/CPeerItemWire.h"

unsigned CPeerItemWire::write(char* buffer) {
  if (buffer == nullptr || record() == nullptr) return 0;
  CPeerBodyWriter out(buffer);
  writeItemBody(*record(), out, second());
  return out.finish();
}

bool CPeerItemWire::read(CPeerBodyReader& in) {
  if (record() == nullptr) return false;
  *record() = CPeerItemMessage();
  return readItemBody(*record(), in, second());
}
