/// @brief CPeerSearchCore: the plug-in core; so far the frame of the peer messages, built and checked.
#include "peerseek/CPeerSearchCore.h"

#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/MessageCounter.h"
#include "peerseek/PeerPersonBodies.h"

namespace {

constexpr std::size_t kNumberWidth = 8;
constexpr std::size_t kKindOffset = 8;
constexpr std::size_t kModeOffset = 9;
constexpr std::size_t kLengthOffset = 10;
constexpr int kLargestLength = 99999999;

/// The record of the kind, read from the frame's body.
template <class Wire>
std::unique_ptr<CPeerMessage> readAs(const CPeerFrame& frame) {
  auto record = std::make_unique<Wire>(frame.serial, frame.kind, frame.mode);
  CPeerBodyReader in(frame.body, static_cast<std::size_t>(frame.length));
  if (!record->read(in)) return nullptr;
  return record;
}

}  // namespace

bool CPeerSearchCore::writeHeader(char* buffer, int kind, short mode, int bodyLength) {
  if (buffer == nullptr || kind < 0 || kind > 255 || mode < 0 || mode > 255) return false;
  if (bodyLength < 0 || bodyLength > kLargestLength) return false;
  CPeerBodyWriter::putDigits(buffer, NextMessageNumber() % kSerialModulo, kNumberWidth);
  buffer[kKindOffset] = static_cast<char>(kind);
  buffer[kModeOffset] = static_cast<char>(mode);
  CPeerBodyWriter::putDigits(buffer + kLengthOffset, static_cast<std::uint32_t>(bodyLength), kNumberWidth);
  buffer[kHeaderSize] = '\0';
  return true;
}

bool CPeerSearchCore::readHeader(const char* text, unsigned* serial, int* kind, short* mode, int* bodyLength) {
  if (text == nullptr) return false;
  // Each number from its own eight bytes: the kind byte after the serial
  // and the body after the length are not part of them.
  std::uint32_t readSerial = 0;
  std::int32_t readLength = 0;
  if (!CPeerBodyReader::scanUnsigned(text, kNumberWidth, readSerial)) return false;
  if (!CPeerBodyReader::scanSigned(text + kLengthOffset, kNumberWidth, readLength)) return false;
  if (serial != nullptr) *serial = readSerial;
  if (kind != nullptr) *kind = static_cast<signed char>(text[kKindOffset]);
  if (mode != nullptr) *mode = static_cast<signed char>(text[kModeOffset]);
  if (bodyLength != nullptr) *bodyLength = readLength;
  return true;
}

bool CPeerSearchCore::buildFrame(int kind, short mode, const char* body, std::uint32_t length,
                                 xnf::base::String& frame) {
  char header[kHeaderSize + 1];
  if (length > static_cast<std::uint32_t>(kLargestLength) || (body == nullptr && length != 0)) return false;
  if (!writeHeader(header, kind, mode, static_cast<int>(length))) return false;
  frame = xnf::base::String(header, static_cast<std::int32_t>(kHeaderSize));
  if (length > 0) frame.writeRaw(body, static_cast<std::int32_t>(length));
  frame.writeRaw("YV", static_cast<std::int32_t>(kTrailerSize));
  return true;
}

PeerCheck CPeerSearchCore::checkReceived(std::int32_t sender, const xnf::base::String& text, CPeerFrame& frame) {
  if (sender == 0) return PeerCheck::kNoSender;
  const auto size = static_cast<std::int64_t>(text.length());
  if (size < static_cast<std::int64_t>(kHeaderSize) + 1) return PeerCheck::kTooShort;
  unsigned serial = 0;
  int kind = 0;
  short mode = 0;
  int length = 0;
  if (!readHeader(text.data(), &serial, &kind, &mode, &length)) return PeerCheck::kBadHeader;
  // A negative length ("-0000001") would pass the comparison below.
  if (length < 0 || size < static_cast<std::int64_t>(kHeaderSize) + length) return PeerCheck::kShortBody;
  if (mode == 0) return PeerCheck::kNoMode;
  if (kind < YVMSG_FIRST_RECEIVED || kind > YVMSG_LAST_RECEIVED) return PeerCheck::kKindIgnored;
  frame.serial = serial;
  frame.kind = kind;
  frame.mode = mode;
  frame.length = length;
  frame.body = text.data() + kHeaderSize;
  return PeerCheck::kAccepted;
}

std::unique_ptr<CPeerMessage> CPeerSearchCore::readRecord(const CPeerFrame& frame) {
  switch (frame.kind) {
    case YVMSG_PUSH_CI:
      return readAs<CPeerPushWire>(frame);
    case YVMSG_CHAT:
      return readAs<CPeerChatWire>(frame);
    case YVMSG_ONLINE:
      return readAs<CPeerOnlineWire>(frame);
    default:
      // The other kinds of the range pass the checks and are ignored.
      return nullptr;
  }
}

std::unique_ptr<CPeerMessage> CPeerSearchCore::readReceived(std::int32_t sender, const xnf::base::String& text) {
  CPeerFrame frame;
  if (checkReceived(sender, text, frame) != PeerCheck::kAccepted) return nullptr;
  return readRecord(frame);
}
