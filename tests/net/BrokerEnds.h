/// @brief The two ends of a pipe a broker hands over: the requester that asked for it and the taker on the target's node.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/PipeObserver.h"
#include "net/base/Recycle.h"
#include "net/services/DomainComponent.h"
#include "net/services/PipeRequestListener.h"

namespace nettest {

/// The first word of the message a requester writes on the pipe it was
/// given; the target's Taker recognises it.
constexpr std::uint16_t kHello = 0x5eed;

/// The end of a pipe handed over by a broker: it queues the texts that
/// arrive and owns the pipe.
class PipeEnd : public xnf::base::PipeObserver {
 public:
  explicit PipeEnd(xnf::base::Pipe* pipe) : m_pipe(pipe) {
    for (std::int32_t queued = pipe->setListenerAndCheck(this); queued > 0; --queued) received(pipe);
  }
  virtual ~PipeEnd() {
    m_pipe->removeListener();
    xnf::base::recycle(m_pipe);
  }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;

  xnf::base::Pipe& pipe() { return *m_pipe; }
  void hello(const char* text) {
    m_pipe->writeWord(kHello);
    m_pipe->writeString(text);
    m_pipe->send();
  }
  void say(const std::string& text) {
    m_pipe->writeString(text.c_str());
    m_pipe->send();
  }
  /// The next text that arrived, "nothing" when none comes in time.
  std::string next() {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return !m_texts.empty(); })) return "nothing";
    std::string text = m_texts.front();
    m_texts.pop_front();
    return text;
  }

  void received(xnf::base::Pipe* pipe) override {
    xnf::base::Packet* packet = pipe->takeMessage();
    xnf::base::String text;
    try {
      packet->readString(text);
    } catch (const xnf::base::Exception&) {
      text = "not a text";
    }
    packet->release();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_texts.push_back(text.toCString());
    }
    m_changed.notify_all();
  }
  void closed(xnf::base::Pipe*) override {}
  void connected(xnf::base::Pipe*) override {}
  void cantConnect(xnf::base::Pipe*) override {}
  void active(xnf::base::Pipe*) override {}

 private:
  xnf::base::Pipe* const m_pipe;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::string> m_texts;
};

/// Asks its node's broker for pipes and keeps what it is given.
class Requester : public xnf::service::PipeRequestListener {
 public:
  void onPipeReady(xnf::service::PipeFactory*, xnf::base::Pipe* pipe) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_statuses.push_back(pipe->getStatus().toCString());
      m_ends.push_back(std::make_unique<PipeEnd>(pipe));
    }
    m_changed.notify_all();
  }
  void onPipeFailed(xnf::service::PipeFactory*) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ++m_failures;
    }
    m_changed.notify_all();
  }

  /// The first pipe given, null when none comes in time.
  PipeEnd* waitReady() {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return !m_ends.empty(); })) return nullptr;
    return m_ends.front().get();
  }
  bool waitFailures(int n) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_failures >= n; });
  }
  int failures() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failures;
  }
  std::size_t ready() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ends.size();
  }
  std::string status(std::size_t i = 0) {
    std::lock_guard<std::mutex> guard(m_lock);
    return i < m_statuses.size() ? m_statuses[i] : "";
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_statuses;
  std::vector<std::unique_ptr<PipeEnd>> m_ends;
  int m_failures = 0;
};

/// Takes the pipes whose first message is a hello, as a service of the
/// target node would, and answers each hello and each later text with
/// "<login> got <text>".
class Taker : public xnf::framework::DomainComponent {
 public:
  explicit Taker(const char* login) : DomainComponent("Taker"), m_login(login) {}
  ~Taker() override {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& end : m_ends) end->pipe().removeListener();
    m_ends.clear();
  }

  bool analyze(xnf::base::Pipe* pipe) override {
    std::uint16_t word = 0;
    pipe->readWord(word);
    if (word != kHello) return false;
    xnf::base::String text;
    pipe->readString(text);
    pipe->dropMessage();
    auto end = std::make_unique<Echo>(pipe, m_login);
    end->say(m_login + " got " + text.toCString());
    std::lock_guard<std::mutex> guard(m_lock);
    m_ends.push_back(std::move(end));
    return true;
  }

 private:
  /// Answers every text that arrives.
  class Echo : public PipeEnd {
   public:
    Echo(xnf::base::Pipe* pipe, const std::string& login) : PipeEnd(pipe), m_login(login) {}
    void received(xnf::base::Pipe* pipe) override {
      PipeEnd::received(pipe);
      say(m_login + " got " + next());
    }

   private:
    const std::string m_login;
  };

  const std::string m_login;
  std::mutex m_lock;
  std::vector<std::unique_ptr<PipeEnd>> m_ends;
};

}  // namespace nettest
