/// @brief SerialList: the serialisable list of values kept in insertion order.
#pragma once

#include "net/base/ObjectList.h"

namespace xnf::service {

/// Binary form: the dword count, then each item; text form: one child
/// "element" per item. A read first empties the list and builds each item
/// fresh.
template <class Item>
using SerialList = xnf::base::ObjectList<Item>;

}  // namespace xnf::service
