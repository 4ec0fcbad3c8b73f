/// @brief The native messaging host: reads the extension's messages, runs
/// each command through the band's logic and answers.
///
/// The browser starts the host when the extension opens its port and closes
/// the host's input when the port goes; the host then ends. Messages are
/// read on a thread of their own and handled one at a time on the main
/// thread, whose event loop also serves the bus while a command waits for
/// the program or for an answer from the popup.
#pragma once

#include <QDBusConnection>
#include <QJsonObject>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browserband/host/IWaiter.h"
#include "browserband/host/PageReader.h"
#include "browserband/yvband/FrameReader.h"

class QEventLoop;

namespace yvband {

/// How long a question waits for the popup's answer before it counts as
/// Cancel (the extension answers Cancel at once when no popup is open).
inline constexpr int kQuestionTimeoutMs = 120000;
/// How long a highlight waits for the page's next batch of sentences before
/// it ends that document with what it has (a page reads a batch in well
/// under a second, even while busy).
inline constexpr int kSentencesTimeoutMs = 60000;

class CBandHost : public QObject, public IWaiter {
  Q_OBJECT

 public:
  /// in and out: the browser's pipes (standard input and a copy of the
  /// standard output that nothing else writes to).
  CBandHost(int in, int out, QDBusConnection connection);
  ~CBandHost() override;

  /// Starts reading; the host quits the application when its input ends.
  void Start();

  bool WaitUntil(const std::function<bool()>& done, int timeoutMs) override;
  void Wake() override;
  bool Ended() const override { return m_ended; }

  /// Writes one message to the browser.
  void Send(const std::string& json);
  /// Sends the question and waits for its answer: true only for OK.
  bool Ask(std::int64_t id, const std::string& text, const std::string& caption);
  /// The next batch of sentences the page sent for this document of
  /// command id, waiting for it; none when it did not come in time or the
  /// browser has gone.
  std::optional<SentenceBatch> NextSentences(std::int64_t id, int frameId);

 private:
  void ReadInput();
  void OnFrame(FrameReader::Frame frame);
  void KeepSentences(std::int64_t id, const QJsonObject& message);
  void OnInputEnd();
  void ProcessQueue();
  void Handle(const QJsonObject& message);
  void HandleCommand(std::int64_t id, const QJsonObject& message);
  void HandleTree(std::int64_t id, const QJsonObject& message);
  void Finish();

  int m_in;
  int m_out;
  int m_stop[2] = {-1, -1};  // wakes the reader at the end
  QDBusConnection m_connection;
  std::thread m_reader;
  std::deque<QJsonObject> m_queue;
  bool m_busy = false;
  bool m_ended = false;
  bool m_finished = false;
  std::vector<QEventLoop*> m_loops;
  std::int64_t m_nextQuestion = 1;
  std::map<std::int64_t, bool> m_answers;
  std::int64_t m_current = 0;  // the command being handled
  // Sentences sent for the command being handled or a queued one, by
  // command and document, with how many each has had.
  std::map<std::pair<std::int64_t, int>, std::deque<SentenceBatch>> m_batches;
  std::map<std::pair<std::int64_t, int>, std::size_t> m_batchSentences;
};

}  // namespace yvband
