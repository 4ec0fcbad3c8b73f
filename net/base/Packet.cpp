/// @brief The unit that pipes carry: a shared, ordered list of typed fields.
#include "net/base/Packet.h"

#include <cstring>
#include <new>

#include "net/base/ByteOrder.h"
#include "net/base/Exception.h"
#include "net/base/Ping.h"
#include "net/base/Pong.h"
#include "net/base/Reader.h"
#include "net/base/Stamp.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/User.h"
#include "net/base/Writer.h"

namespace xnf::base {

namespace {

/// Largest piece of an "S" field read at once: memory grows with the bytes
/// that actually arrive, not with the length the sender announced.
constexpr std::size_t kReadChunk = 64 * 1024;

/// First room made for the body and the field list: most packets are a few
/// hundred bytes in a dozen fields, which then need no further growth.
constexpr std::size_t kInitialBody = 256;
constexpr std::size_t kInitialFields = 16;

/// Bytes a letter's field holds, or 0 for "S" (any size); -1 for a letter
/// outside the table.
int fixedSize(char letter) {
  switch (letter) {
    case 'W':
    case 's':
      return 2;
    case 'D':
    case 'l':
      return 4;
    case 'S':
      return 0;
    default:
      return -1;
  }
}

}  // namespace

Packet::Packet() = default;

Packet::~Packet() = default;

// The count is one atomic word rather than a field under one lock shared by
// every packet of the process: each message is counted in and out by the
// reading, routing and writing threads of several pipes, which that one lock
// made wait for each other.

std::int32_t Packet::addRef() { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }

std::int32_t Packet::release() {
  // The last release sees every write made before the others released.
  const std::int32_t count = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

void Packet::clear() {
  m_signature.clear();
  m_ends.clear();
  m_bodySize = 0;
  m_forward = 0;
  m_back = -1;
}

void Packet::rewind() { m_forward = 0; }

bool Packet::isPing() const { return Ping::is(m_kind); }

bool Packet::isPong() const { return Pong::is(m_kind); }

bool Packet::isData() const { return !isPing() && !isPong(); }

String Packet::getSignature() const {
  return String(m_signature.data(), static_cast<std::int32_t>(m_signature.size()));
}

// Writer ----------------------------------------------------------------------

char* Packet::growBody(std::size_t count, std::size_t pending) {
  if (count > m_bodyCapacity - m_bodySize) {
    std::size_t capacity = m_bodyCapacity == 0 ? kInitialBody : 2 * m_bodyCapacity;
    if (capacity < m_bodySize + count) capacity = m_bodySize + count;
    std::unique_ptr<char[], PacketBodyRelease> fresh;
    try {
      fresh = std::unique_ptr<char[], PacketBodyRelease>(static_cast<char*>(TaskMemory::allocate(capacity)),
                                                   PacketBodyRelease{capacity});
    } catch (const std::bad_alloc&) {
      throw Exception();  // as the byte string reports it
    }
    // The bytes of a field still being read lie past the body's size and
    // move with it: left behind, the fresh block's own bytes would stand in
    // for them.
    const std::size_t kept = m_bodySize + pending;
    if (kept > 0) std::memcpy(fresh.get(), m_body.get(), kept);
    m_body = std::move(fresh);
    m_bodyCapacity = capacity;
  }
  return m_body.get() + m_bodySize;
}

void Packet::addField(char letter, const void* bytes, std::size_t count) {
  char* at = growBody(count);
  if (count > 0) std::memcpy(at, bytes, count);
  m_bodySize += count;
  endField(letter);
  m_forward = 0;
}

void Packet::endField(char letter) {
  if (m_ends.capacity() == 0) m_ends.reserve(kInitialFields);
  m_ends.push_back(m_bodySize);
  m_signature.push_back(letter);
  m_back = static_cast<std::int32_t>(m_ends.size()) - 1;
}

void Packet::writeRaw(const void* bytes, std::int32_t count) {
  if (count < 0) throw EPacket();
  addField('S', bytes, static_cast<std::size_t>(count));
}

void Packet::writeString(const String& value) {
  addField('S', value.data(), static_cast<std::size_t>(value.length()));
}

void Packet::writeDouble(double value) {
  unsigned char bytes[8];
  byteorder::putDouble(bytes, value);
  addField('S', bytes, sizeof bytes);
}

void Packet::writeFloat(float value) {
  unsigned char bytes[4];
  byteorder::putFloat(bytes, value);
  addField('S', bytes, sizeof bytes);
}

void Packet::writeChar(std::int8_t value) { addField('S', &value, 1); }

void Packet::writeUChar(std::uint8_t value) { addField('S', &value, 1); }

void Packet::writeBool(bool value) { writeWord(value ? 1 : 0); }

void Packet::writeLong(std::int32_t value) {
  unsigned char bytes[4];
  byteorder::putBig32(bytes, static_cast<std::uint32_t>(value));
  addField('l', bytes, sizeof bytes);
}

void Packet::writeShort(std::int16_t value) {
  unsigned char bytes[2];
  byteorder::putBig16(bytes, static_cast<std::uint16_t>(value));
  addField('s', bytes, sizeof bytes);
}

void Packet::writeDword(std::uint32_t value) {
  unsigned char bytes[4];
  byteorder::putBig32(bytes, value);
  addField('D', bytes, sizeof bytes);
}

void Packet::writeWord(std::uint16_t value) {
  unsigned char bytes[2];
  byteorder::putBig16(bytes, value);
  addField('W', bytes, sizeof bytes);
}

// Reader ----------------------------------------------------------------------

Packet::Field Packet::fieldAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_ends.size()) throw EPacket();
  const auto i = static_cast<std::size_t>(index);
  const std::size_t start = i == 0 ? 0 : m_ends[i - 1];
  const Field field{reinterpret_cast<const unsigned char*>(m_body.get()) + start, m_ends[i] - start};
  const int size = fixedSize(m_signature[i]);
  if (size < 0 || (size > 0 && field.length != static_cast<std::size_t>(size))) throw EPacket();
  return field;
}

Packet::Field Packet::next() {
  const Field field = fieldAt(m_forward);
  ++m_forward;
  return field;
}

Packet::Field Packet::next(std::size_t size) {
  const Field field = next();
  if (field.length != size) throw EPacket();
  return field;
}

Packet::Field Packet::pop() {
  const Field field = fieldAt(m_back);
  --m_back;
  return field;
}

Packet::Field Packet::pop(std::size_t size) {
  const Field field = pop();
  if (field.length != size) throw EPacket();
  return field;
}

void Packet::readRaw(void* bytes, std::int32_t count) {
  if (count < 0) throw EPacket();
  const Field field = next();
  const auto wanted = static_cast<std::size_t>(count);
  const std::size_t copied = field.length < wanted ? field.length : wanted;
  if (copied > 0) std::memcpy(bytes, field.bytes, copied);
  if (copied < wanted) std::memset(static_cast<char*>(bytes) + copied, 0, wanted - copied);
}

void Packet::readString(String& value) {
  const Field field = next();
  const auto length = static_cast<std::int32_t>(field.length);
  // The target ends as an assigned String would, its read position at 0.
  // One that has not been read from yet takes the bytes into its own
  // storage, which spares an allocation whenever they fit.
  if (value.readPosition() == 0) {
    value.resize(length);
    if (length > 0) std::memcpy(value.data(), field.bytes, field.length);
  } else {
    value = String(field.bytes, length);
  }
}

void Packet::readDouble(double& value) {
  unsigned char bytes[8];
  readRaw(bytes, sizeof bytes);
  value = byteorder::getDouble(bytes);
}

void Packet::readFloat(float& value) {
  unsigned char bytes[4];
  readRaw(bytes, sizeof bytes);
  value = byteorder::getFloat(bytes);
}

void Packet::readChar(std::int8_t& value) { readRaw(&value, 1); }

void Packet::readUChar(std::uint8_t& value) { readRaw(&value, 1); }

void Packet::readBool(bool& value) {
  std::uint16_t word = 0;
  readWord(word);
  value = word != 0;
}

void Packet::readLong(std::int32_t& value) { value = static_cast<std::int32_t>(byteorder::getBig32(next(4).bytes)); }

void Packet::readShort(std::int16_t& value) { value = static_cast<std::int16_t>(byteorder::getBig16(next(2).bytes)); }

void Packet::readDword(std::uint32_t& value) { value = byteorder::getBig32(next(4).bytes); }

void Packet::readWord(std::uint16_t& value) { value = byteorder::getBig16(next(2).bytes); }

Packet& Packet::operator>>(std::uint16_t& word) {
  readWord(word);
  return *this;
}

// Pops ------------------------------------------------------------------------

std::uint32_t Packet::popDword() { return byteorder::getBig32(pop(4).bytes); }

std::uint16_t Packet::popWord() { return byteorder::getBig16(pop(2).bytes); }

void Packet::popUser(User& user) {
  const std::uint16_t protocol = popWord();
  const std::uint16_t port = popWord();
  const std::uint32_t ip = popDword();
  const Field login = pop();
  if (login.length > static_cast<std::size_t>(User::kMaxLoginBytes)) throw EPacket();
  user.setPeer(Peer(Host(IpAddress(ip, true), Port(port, true)), Protocol(protocol)));
  user.setLogin(String(login.bytes, static_cast<std::int32_t>(login.length)));
}

void Packet::popStamp(Stamp& stamp) {
  const std::uint32_t count = popDword();
  const std::uint32_t time = popDword();
  stamp.set(time, count);
}

std::size_t Packet::getBinarySize() const {
  if (isPing() || isPong()) return 4;
  std::size_t size = 4 + 2 + m_ends.size() + (m_ends.empty() ? 0 : m_ends.back());
  for (char letter : m_signature) {
    if (fixedSize(letter) == 0) size += 4;
  }
  return size;
}

// Forms -----------------------------------------------------------------------

void Packet::writeBinary(Writer& out) const {
  const bool keepAlive = isPing() || isPong();
  if (!keepAlive && m_ends.size() > kMaximumFields) throw EPacket();
  out.writeDword(m_kind);
  if (keepAlive) return;
  const auto count = static_cast<std::uint16_t>(m_ends.size());
  out.writeWord(count);
  if (count == 0) return;
  out.writeRaw(m_signature.data(), count);
  // The fixed-size fields are already in network order and lie back to back
  // in the body: each run of them goes out in one write.
  const char* const body = m_body.get();
  std::size_t runStart = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < m_ends.size(); start = m_ends[i++]) {
    const int size = fixedSize(m_signature[i]);
    if (size < 0) throw EPacket();
    if (size > 0) continue;
    if (start > runStart) out.writeRaw(body + runStart, static_cast<std::int32_t>(start - runStart));
    const std::size_t length = m_ends[i] - start;
    out.writeDword(static_cast<std::uint32_t>(length));
    if (length > 0) out.writeRaw(body + start, static_cast<std::int32_t>(length));
    runStart = m_ends[i];
  }
  if (m_ends.back() > runStart) out.writeRaw(body + runStart, static_cast<std::int32_t>(m_ends.back() - runStart));
}

void Packet::checkSignature(const std::string& letters) {
  for (char letter : letters) {
    if (fixedSize(letter) < 0) throw EPacket();
  }
}

void Packet::account(std::size_t& total, std::size_t more) {
  if (more > kMaximumSize - total) throw EPacket();
  total += more;
}

void Packet::readBytes(Reader& in, std::size_t count) {
  // The body grows only once a piece is due, so what an unfinished field
  // has taken is no field: the size still ends with the last whole one,
  // and later writes stay in step with the signature.
  for (std::size_t done = 0; done < count;) {
    const std::size_t piece = count - done < kReadChunk ? count - done : kReadChunk;
    in.readRaw(growBody(done + piece, done) + done, static_cast<std::int32_t>(piece));
    done += piece;
  }
  m_bodySize += count;
}

void Packet::readBinary(Reader& in) {
  std::uint32_t kind = 0;
  in.readDword(kind);
  m_kind = kind;
  if (!isData()) return;
  clear();
  std::uint16_t count = 0;
  in.readWord(count);
  if (count == 0) return;
  std::size_t total = 0;
  account(total, 4 + 2 + count);
  std::string letters(count, '\0');
  in.readRaw(letters.data(), count);
  checkSignature(letters);
  m_ends.reserve(count);
  m_signature.reserve(count);
  for (std::size_t i = 0; i < letters.size();) {
    if (letters[i] == 'S') {
      std::uint32_t announced = 0;
      in.readDword(announced);
      account(total, 4);
      account(total, announced);
      readBytes(in, announced);
      endField('S');
      ++i;
      continue;
    }
    // A run of fixed-size fields comes in one read, then is cut up.
    std::size_t run = 0;
    std::size_t end = i;
    for (; end < letters.size() && letters[end] != 'S'; ++end) run += static_cast<std::size_t>(fixedSize(letters[end]));
    account(total, run);
    const std::size_t start = m_bodySize;
    readBytes(in, run);
    m_bodySize = start;
    for (; i < end; ++i) {
      m_bodySize += static_cast<std::size_t>(fixedSize(letters[i]));
      endField(letters[i]);
    }
  }
}

void Packet::writeText(TextWriter& out) const {
  out.child("type").writeString(isPing() ? "ping" : isPong() ? "pong" : "data");
  if (!isData()) return;
  out.child("syntax").writeString(getSignature());
  std::size_t start = 0;
  for (std::size_t i = 0; i < m_ends.size(); start = m_ends[i++]) {
    const char* const bytes = m_body.get() + start;
    const auto length = static_cast<std::int32_t>(m_ends[i] - start);
    switch (fixedSize(m_signature[i])) {
      case 2:
        out.child("word").writeRaw(bytes, length);
        break;
      case 4:
        out.child("dword").writeRaw(bytes, length);
        break;
      case 0:
        out.child("string-size").writeDword(static_cast<std::uint32_t>(length));
        out.child("string").writeRaw(bytes, length);
        break;
      default:
        throw EPacket();
    }
  }
}

void Packet::readText(TextReader& in) {
  String type;
  in.child("type").readString(type);
  m_kind = type == "ping" ? Ping::kind : type == "pong" ? Pong::kind : 0;
  if (!isData()) return;
  clear();
  String syntax;
  in.child("syntax").readString(syntax);
  const std::string letters(syntax.data(), static_cast<std::size_t>(syntax.length()));
  if (letters.size() > kMaximumFields) throw EPacket();
  checkSignature(letters);
  std::size_t total = 0;
  account(total, 4 + 2 + letters.size());
  for (char letter : letters) {
    const int size = fixedSize(letter);
    std::size_t length = static_cast<std::size_t>(size);
    Reader* child = nullptr;
    if (size == 0) {
      std::uint32_t announced = 0;
      in.child("string-size").readDword(announced);
      account(total, 4);
      length = announced;
      child = &in.child("string");
    } else {
      child = &in.child(size == 2 ? "word" : "dword");
    }
    account(total, length);
    readBytes(*child, length);
    endField(letter);
  }
}

}  // namespace xnf::base
