/// @brief CPeerPushWire: the pushed-items message (kind 22), written from the caller's items.
#pragma once

#include <vector>

#include "peerseek/PeerPersonBodies.h"

class CYVItem;

/// A category and the items below it, pushed to each chosen contact. The
/// sender builds it from the program's list of items; the receiver reads it
/// into the shared record, which is posted to the program.
class CPeerPushWire : public CPeerWire<CPeerPushMessage> {
 public:
  using CPeerWire::CPeerWire;

  /// Fills the record's four lists from the list (not kept): per entry that
  /// holds an item, in list order, its type, identifier, name, and the
  /// identifier of its parent in the list: the nearest entry before it (or
  /// at it) whose item is another one and has this one below it
  /// (CYVItem::IsSonOf), 0 when there is none. Entries without an item are
  /// left out, and so is their place in the count. Without a list the body
  /// is empty. Reads the items' parents: under the base's lock.
  void setItems(const std::vector<CYVItem*>* items);

  unsigned write(char* buffer) override;

 private:
  bool m_bNoList = false;
};
