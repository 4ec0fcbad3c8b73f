/// @brief The pipes of refused joins, held until their refusal is out and the joining node hangs up.
#include "net/services/RefusedJoins.h"

#include <vector>

#include "net/base/Pipe.h"
#include "net/base/Recycle.h"

namespace xnf::framework {

using xnf::base::Pipe;

RefusedJoins::~RefusedJoins() {
  std::deque<std::pair<Pipe*, Clock::time_point>> pipes;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    pipes.swap(m_pipes);
  }
  for (const auto& [pipe, since] : pipes) letGo(pipe);
}

void RefusedJoins::letGo(Pipe* pipe) {
  pipe->removeListener();
  xnf::base::recycle(pipe);
}

void RefusedJoins::hold(Pipe* pipe) {
  std::vector<Pipe*> expired;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const Clock::time_point now = Clock::now();
    while (!m_pipes.empty() && (m_pipes.size() >= kMaxHeld || m_pipes.front().second + kHoldMs <= now)) {
      expired.push_back(m_pipes.front().first);
      m_pipes.pop_front();
    }
    m_pipes.emplace_back(pipe, now);
  }
  // Outside the lock: a close of one of them, on its own thread, takes it.
  for (Pipe* old : expired) letGo(old);
  pipe->setListener(this);
}

void RefusedJoins::release(Pipe* pipe) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto at = m_pipes.begin();
    while (at != m_pipes.end() && at->first != pipe) ++at;
    if (at == m_pipes.end()) return;
    m_pipes.erase(at);
  }
  letGo(pipe);
}

std::size_t RefusedJoins::expire() {
  std::vector<Pipe*> expired;
  std::size_t left = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const Clock::time_point now = Clock::now();
    while (!m_pipes.empty() && m_pipes.front().second + kHoldMs <= now) {
      expired.push_back(m_pipes.front().first);
      m_pipes.pop_front();
    }
    left = m_pipes.size();
  }
  for (Pipe* pipe : expired) letGo(pipe);
  return left;
}

std::size_t RefusedJoins::held() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pipes.size();
}

}  // namespace xnf::framework
