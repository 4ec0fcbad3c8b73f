/// @brief CPeerWire: the peer message of a record that the plug-in shares with the program.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerMessage.h"

/// The program knows the records it is handed (and the chat record it
/// makes) as plain data classes of the contract folder; their wire forms
/// are the plug-in's alone. A CPeerWire carries one such record with the
/// frame's serial, kind and mode, and writes and reads its body through the
/// two functions of its kind:
///   void writePeerBody(Record&, CPeerBodyWriter&);
///   bool readPeerBody(Record&, CPeerBodyReader&);
/// (writing may change the record: the chat text travels with its blanks
/// replaced). A received record goes to the program with release.
template <class Record>
class CPeerWire : public CPeerMessage {
 public:
  /// A new empty record to fill and send.
  explicit CPeerWire(std::int32_t kind, std::int32_t mode = YVMODE_DEFAULT)
      : CPeerMessage(kind, mode), m_pRecord(new Record) {}
  /// A record handed over to be sent (the program's chat record).
  CPeerWire(std::unique_ptr<Record> record, std::int32_t kind, std::int32_t mode = YVMODE_DEFAULT)
      : CPeerMessage(kind, mode), m_pRecord(std::move(record)) {}
  /// A record for a received frame, filled by read.
  CPeerWire(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
      : CPeerMessage(serial, kind, mode), m_pRecord(new Record) {}

  /// Null once released.
  Record* record() { return m_pRecord.get(); }
  const Record* record() const { return m_pRecord.get(); }
  /// The record leaves with its new owner.
  std::unique_ptr<Record> release() { return std::move(m_pRecord); }

  unsigned write(char* buffer) override {
    if (buffer == nullptr || m_pRecord == nullptr) return 0;
    CPeerBodyWriter out(buffer);
    writePeerBody(*m_pRecord, out);
    return out.finish();
  }

  /// Reads the whole body into a fresh record: false as soon as a field
  /// does not read.
  bool read(CPeerBodyReader& in) {
    m_pRecord = std::make_unique<Record>();
    return readPeerBody(*m_pRecord, in);
  }

 private:
  std::unique_ptr<Record> m_pRecord;
};
