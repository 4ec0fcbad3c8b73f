/// @brief The unit that pipes carry: a shared, ordered list of typed fields.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/base/PooledAllocator.h"
#include "net/base/Serialisable.h"
#include "net/base/Stream.h"
#include "net/base/String.h"
#include "net/base/TaskMemory.h"

namespace xnf::base {

class Stamp;
class User;

/// Gives a packet's body back with the size it was asked with.
struct PacketBodyRelease {
  std::size_t size = 0;
  void operator()(char* body) const { TaskMemory::release(body, size); }
};

/// A sender writes values through the Writer slots, each becoming one field
/// with a letter in the signature: "W" a word (writeWord, writeBool), "s" a
/// short, "D" a dword, "l" a long, each already in network byte order, and
/// "S" any bytes (writeString, writeRaw, and the raw bytes of a char, a
/// float or a double). The receiver reads the fields back in order through
/// the Reader slots, each read checking the field's letter and size; the
/// router takes its trailer off the back with the pops.
///
/// Binary form, every number through the stream's own slots (so in network
/// order on a socket and least significant first in a String): the kind as a
/// dword; for data packets only, the number of fields as a word, the letters,
/// then each field ("S" as a dword length and its bytes). A ping or a pong is
/// the kind alone.
///
/// Every malformed or exhausted read throws EPacket. A field that fails its
/// own check leaves the cursor where it was; a typed read or pop that then
/// finds the wrong size throws after its cursor has passed that field.
///
/// Shared between threads through addRef and release, which change an
/// atomic count; the fields and cursors have no lock and are used by one
/// thread at a time.
class Packet : public Stream, public Serialisable {
 public:
  /// Largest binary form read from a stream. Each "S" length is announced by
  /// the sender; without a cap one packet could claim 65535 fields of 4 GiB.
  /// Legitimate messages are far smaller.
  static constexpr std::size_t kMaximumSize = 16u << 20;
  /// The field count travels as a word.
  static constexpr std::size_t kMaximumFields = 0xFFFF;

  /// An empty data packet with one reference.
  Packet();
  /// Packets are made on one thread and let go on another: their memory
  /// goes through TaskMemory.
  static void* operator new(std::size_t size) { return TaskMemory::allocate(size); }
  static void operator delete(void* packet, std::size_t size) { TaskMemory::release(packet, size); }
  ~Packet() override;
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;

  /// The new count.
  std::int32_t addRef();
  /// The new count; the packet is deleted when it reaches 0, so a packet
  /// shared this way must have been made with new.
  std::int32_t release();

  /// No fields, an empty signature, both cursors at the start.
  void clear();
  /// Forward cursor back to the first field.
  void rewind();

  /// Kind 1 and kind 2 (only reading a packet sets its kind).
  bool isPing() const;
  bool isPong() const;
  bool isData() const;
  std::int32_t getFieldCount() const { return static_cast<std::int32_t>(m_ends.size()); }
  /// One letter per field, in field order.
  String getSignature() const;
  /// Bytes of the binary form: what the packet costs a queue that holds it
  /// and the socket that writes it.
  std::size_t getBinarySize() const;

  // Writer: each slot appends one field and sets the forward cursor back to
  // the first field.
  void writeRaw(const void* bytes, std::int32_t count) override;
  void writeString(const String& value) override;
  void writeDouble(double value) override;
  void writeFloat(float value) override;
  void writeChar(std::int8_t value) override;
  void writeUChar(std::uint8_t value) override;
  void writeBool(bool value) override;
  void writeLong(std::int32_t value) override;
  void writeShort(std::int16_t value) override;
  void writeDword(std::uint32_t value) override;
  void writeWord(std::uint16_t value) override;

  // Reader: each slot takes the field at the forward cursor. readString
  // takes any field's bytes; readRaw (and readChar, readUChar, readFloat,
  // readDouble through it) copies at most the count and fills the rest with
  // zeros; the word and dword slots need a field of exactly 2 and 4 bytes.
  void readRaw(void* bytes, std::int32_t count) override;
  void readString(String& value) override;
  void readDouble(double& value) override;
  void readFloat(float& value) override;
  void readChar(std::int8_t& value) override;
  void readUChar(std::uint8_t& value) override;
  void readBool(bool& value) override;
  void readLong(std::int32_t& value) override;
  void readShort(std::int16_t& value) override;
  void readDword(std::uint32_t& value) override;
  void readWord(std::uint16_t& value) override;
  /// Reads a word.
  Packet& operator>>(std::uint16_t& word);

  /// Fields from the back, toward the front, with the checks of the forward
  /// reads. The back cursor stands on the last field after every write and
  /// after reading the binary form.
  std::uint32_t popDword();
  std::uint16_t popWord();
  /// The sender wrote login, address, port, protocol: pops them in reverse.
  /// The user changes only when all four were taken; a login longer than
  /// User::kMaxLoginBytes throws EPacket.
  void popUser(User& user);
  /// The sender wrote time, then count: pops the count, then the time.
  void popStamp(Stamp& stamp);

  /// Text form: child "type" ("ping", "pong" or "data"); for data, child
  /// "syntax" with the letters, then per field a child "word" or "dword"
  /// with its raw bytes, or for "S" a child "string-size" and a child
  /// "string".
  void writeText(TextWriter& out) const override;
  /// Throws EPacket, before anything is written, for more fields than the
  /// count can say.
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  /// Memory follows the bytes actually received: an "S" field is read in
  /// chunks, and a packet larger than kMaximumSize throws EPacket before its
  /// bytes are read. A stream failure leaves the packet partly filled (the
  /// fields read so far, each whole); the caller discards it.
  void readBinary(Reader& in) override;

 private:
  struct Field {
    const unsigned char* bytes;
    std::size_t length;
  };

  void addField(char letter, const void* bytes, std::size_t count);
  /// The field at the index after its own check: within the signature, and
  /// the size its letter requires.
  Field fieldAt(std::int32_t index) const;
  Field next();
  Field next(std::size_t size);
  Field pop();
  Field pop(std::size_t size);

  /// Checks the letters of a received signature.
  static void checkSignature(const std::string& letters);
  /// Counts bytes of the binary form against the cap.
  static void account(std::size_t& total, std::size_t more);
  /// Reads count bytes from the stream as the next field's bytes, in chunks.
  void readBytes(Reader& in, std::size_t count);
  /// Records the field whose bytes end the body.
  void endField(char letter);
  /// Room for at least count bytes past the body's end; returns that end.
  /// The first pending of those bytes are already written (a field read in
  /// pieces) and are kept when the body moves.
  char* growBody(std::size_t count, std::size_t pending = 0);

  std::uint32_t m_kind = 0;
  std::basic_string<char, std::char_traits<char>, PooledAllocator<char>> m_signature;
  /// End of each field in the body: field i spans [end of i-1, end of i).
  std::vector<std::size_t, PooledAllocator<std::size_t>> m_ends;
  /// Every field's bytes, back to back. Managed here rather than in a
  /// standard container: a received field is read straight into it, and a
  /// container would first fill the room with zeros.
  std::unique_ptr<char[], PacketBodyRelease> m_body;
  std::size_t m_bodySize = 0;
  std::size_t m_bodyCapacity = 0;
  std::int32_t m_forward = 0;
  std::int32_t m_back = -1;
  std::atomic<std::int32_t> m_references{1};
};

}  // namespace xnf::base
