/// @brief Helpers of the relay host tests: one user's end of a relayed connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "net/base/Exception.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/Pipe.h"
#include "net/base/PipeObserver.h"
#include "net/base/String.h"
#include "net/services/ConnectionId.h"
#include "net/services/PipeShuntFactory.h"

namespace nettest {

/// A client pipe to a relay, as a user's broker opens it: it sends what
/// the test says and queues every packet that comes back.
class RelayEnd : public xnf::base::PipeObserver {
 public:
  explicit RelayEnd(const xnf::base::Peer& relay) : m_pipe(new xnf::base::Pipe(relay, this, 30, 5)) {}
  ~RelayEnd() {
    m_pipe.reset();  // its thread has ended: no packet comes any more
    std::lock_guard<std::mutex> guard(m_lock);
    for (xnf::base::Packet* packet : m_packets) packet->release();
  }
  RelayEnd(const RelayEnd&) = delete;
  RelayEnd& operator=(const RelayEnd&) = delete;

  /// The first message of a pipe to the relay.
  void request(const xnf::service::ConnectionId& id) {
    m_pipe->writeWord(xnf::service::PipeShuntFactory::SHUNT_REQUEST);
    m_pipe->writeObject(id);
    m_pipe->send();
  }
  void sendText(const char* text) {
    m_pipe->writeString(text);
    m_pipe->send();
  }
  void sendPacket(xnf::base::Packet* packet) { m_pipe->sendPacket(packet); }
  /// Ends the pipe as a user who leaves does.
  void close() { m_pipe->close(); }

  /// The next packet, or null when none comes in time; the caller releases it.
  xnf::base::Packet* next() {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return !m_packets.empty(); })) return nullptr;
    xnf::base::Packet* packet = m_packets.front();
    m_packets.pop_front();
    return packet;
  }
  /// The next packet holds the answer word and the id; "" when it does,
  /// else what came instead.
  std::string answer(std::uint16_t word, const xnf::service::ConnectionId& id) {
    xnf::base::Packet* packet = next();
    if (packet == nullptr) return "nothing";
    std::string fault;
    try {
      std::uint16_t got = 0;
      xnf::service::ConnectionId read;
      packet->readWord(got);
      packet->readObject(read);
      if (got != word) fault = "word " + std::to_string(got);
      if (read != id || read.getNumber() != id.getNumber()) fault += " id " + std::string(read.toString().toCString());
    } catch (const xnf::base::Exception&) {
      fault = "not an answer";
    }
    packet->release();
    return fault;
  }
  /// The request, then its answer as answer gives it.
  std::string ask(const xnf::service::ConnectionId& id, std::uint16_t word) {
    request(id);
    return answer(word, id);
  }
  /// The next packet's first field as a text, or "" when it is not one.
  std::string text() {
    xnf::base::Packet* packet = next();
    if (packet == nullptr) return "nothing";
    xnf::base::String value;
    try {
      packet->readString(value);
    } catch (const xnf::base::Exception&) {
    }
    packet->release();
    return value.toCString();
  }
  /// The next packet's first field as a word, or -1 when it is not one.
  int word() {
    xnf::base::Packet* packet = next();
    if (packet == nullptr) return -1;
    int value = -1;
    try {
      std::uint16_t w = 0;
      packet->readWord(w);
      value = w;
    } catch (const xnf::base::Exception&) {
    }
    packet->release();
    return value;
  }
  bool closed() {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return m_closed; });
  }
  bool isClosed() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closed;
  }
  std::size_t queued() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets.size();
  }

  void received(xnf::base::Pipe* pipe) override {
    xnf::base::Packet* packet = pipe->takeMessage();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_packets.push_back(packet);
    }
    m_changed.notify_all();
  }
  void closed(xnf::base::Pipe*) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_closed = true;
    }
    m_changed.notify_all();
  }
  void connected(xnf::base::Pipe*) override {}
  void cantConnect(xnf::base::Pipe* pipe) override { closed(pipe); }
  void active(xnf::base::Pipe*) override {}

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<xnf::base::Packet*> m_packets;
  bool m_closed = false;
  std::unique_ptr<xnf::base::Pipe> m_pipe;
};

}  // namespace nettest
