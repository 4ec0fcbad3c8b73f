/// @brief The host's message loop and its command handling.
#include "browserband/host/CBandHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

#include "browserband/host/CDBusProgramBus.h"
#include "browserband/host/PageReader.h"
#include "browserband/yvband/BandLimits.h"
#include "browserband/yvband/BandMessages.h"
#include "browserband/yvband/CBandToolBarCtrl.h"
#include "browserband/yvband/IBandView.h"

namespace yvband {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::int64_t ToId(const QJsonValue& v) {
  const double d = v.toDouble();
  return (d >= 1 && d < 9007199254740992.0) ? static_cast<std::int64_t>(d) : 0;
}

/// The extension's side as one command sees it: status texts and
/// questions go out at once, marks in batches, the rest with the result.
class CHostView : public IBandView {
 public:
  CHostView(CBandHost& host, std::int64_t id)
      : m_host(host), m_id(id), m_marks(id, [&host](std::string m) { host.Send(m); }, kMessageBudget) {}

  void SetStatusText(const std::string& text) override {
    m_status = text;
    m_host.Send(StatusMessage(m_id, text));
  }
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    return m_host.Ask(m_id, text, caption);
  }
  void ShowKeywords(const std::string& text) override { m_keywords = text; }
  void NavigateHome() override { m_home = true; }
  // The extension removes the old spans of a document as it reads its
  // sentences (a highlight starts by removing them), so that the marks of
  // this answer refer to the page without them: nothing is left to do here.
  void RemoveHighlights(const BandFrame&) override {}
  void Mark(const BandFrame& document, std::size_t sentence, std::size_t step, unsigned code) override {
    m_marks.Add(document.frameId, sentence, step, code);
  }
  // The page sends a document's sentences in batches after the command; the
  // marks of each batch go back before the next is awaited, so that the page
  // applies them while it reads on.
  void ReadSentences(const BandFrame& document,
                     const std::function<void(std::size_t, const BandSentence&)>& take) override {
    std::size_t received = 0;
    while (received < document.sentenceCount) {
      std::optional<SentenceBatch> batch = m_host.NextSentences(m_id, document.frameId);
      if (!batch) break;
      for (std::size_t i = 0; i < batch->sentences.size() && received < document.sentenceCount; ++i) {
        const std::size_t index = batch->first + i;
        if (index >= document.sentenceCount) break;
        take(index, batch->sentences[i]);
        ++received;
      }
      m_marks.Flush();
      if (batch->end) break;
    }
  }

  void FinishMarks() { m_marks.Flush(); }
  const std::optional<std::string>& Status() const { return m_status; }
  const std::optional<std::string>& Keywords() const { return m_keywords; }
  bool Home() const { return m_home; }

 private:
  CBandHost& m_host;
  std::int64_t m_id;
  MarkBatch m_marks;
  std::optional<std::string> m_status;
  std::optional<std::string> m_keywords;
  bool m_home = false;
};

}  // namespace

CBandHost::CBandHost(int in, int out, QDBusConnection connection)
    : m_in(in), m_out(out), m_connection(std::move(connection)) {
  if (pipe2(m_stop, O_CLOEXEC) != 0) m_stop[0] = m_stop[1] = -1;
}

CBandHost::~CBandHost() {
  if (m_stop[1] >= 0) {
    const char c = 0;
    (void)!write(m_stop[1], &c, 1);
  }
  if (m_reader.joinable()) m_reader.join();
  for (int fd : m_stop) {
    if (fd >= 0) close(fd);
  }
}

void CBandHost::Start() {
  m_reader = std::thread([this] { ReadInput(); });
}

void CBandHost::ReadInput() {
  FrameReader reader(kMaxIncomingMessage);
  std::string chunk(kReadChunk, '\0');
  while (true) {
    pollfd fds[2] = {{m_in, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    if (poll(fds, m_stop[0] >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;  // the host is going: nobody to tell
    const ssize_t n = read(m_in, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    reader.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    for (FrameReader::Frame frame; reader.Next(frame);) {
      QMetaObject::invokeMethod(this, [this, f = std::move(frame)]() mutable { OnFrame(std::move(f)); },
                                Qt::QueuedConnection);
    }
  }
  QMetaObject::invokeMethod(this, [this] { OnInputEnd(); }, Qt::QueuedConnection);
}

void CBandHost::Send(const std::string& json) {
  if (m_ended) return;
  // Every message is built under the browser's limit; this only keeps a
  // fault of ours from costing the connection.
  const std::string frame = EncodeFrame(json.size() < kMaxOutgoingMessage ? json : ErrorMessage(0, "answer too large"));
  std::size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = write(m_out, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // the browser has gone
      m_ended = true;
      Wake();
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

bool CBandHost::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  // Messages that came in with the one being handled are delivered first:
  // a nested loop is not woken for what was queued before it started (the
  // page sends its first sentences right after the command).
  QCoreApplication::sendPostedEvents(this);
  if (done()) return true;
  QEventLoop loop;
  QTimer timer;
  bool timedOut = false;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  timer.start(timeoutMs);
  m_loops.push_back(&loop);
  while (!done() && !timedOut && !m_ended) loop.exec();
  m_loops.pop_back();
  return done();
}

void CBandHost::Wake() {
  for (QEventLoop* loop : m_loops) loop->quit();
}

bool CBandHost::Ask(std::int64_t id, const std::string& text, const std::string& caption) {
  const std::int64_t question = m_nextQuestion++;
  Send(QuestionMessage(id, question, text, caption));
  const bool answered = WaitUntil([&] { return m_answers.count(question) != 0; }, kQuestionTimeoutMs);
  const bool ok = answered && m_answers[question];
  m_answers.erase(question);
  return ok;
}

void CBandHost::OnFrame(FrameReader::Frame frame) {
  if (m_ended) return;
  if (frame.oversize) {
    Send(ErrorMessage(0, "message too large: " + std::to_string(frame.size) + " bytes"));
    return;
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(frame.body), &error);
  if (!document.isObject()) {
    Send(ErrorMessage(0, "not a JSON object"));
    return;
  }
  const QJsonObject message = document.object();
  if (message.value(QStringLiteral("v")).toInt() != kProtocolVersion) {
    Send(ErrorMessage(ToId(message.value(QStringLiteral("id"))), "unsupported protocol version"));
    return;
  }
  const QString kind = message.value(QStringLiteral("kind")).toString();
  if (kind == QStringLiteral("answer")) {
    // Answers go straight to the question waiting for them.
    m_answers[ToId(message.value(QStringLiteral("question")))] = message.value(QStringLiteral("ok")).toBool();
    Wake();
    return;
  }
  if (kind == QStringLiteral("sentences")) {
    KeepSentences(ToId(message.value(QStringLiteral("id"))), message);
    return;
  }
  m_queue.push_back(message);
  if (!m_busy) ProcessQueue();
}

void CBandHost::KeepSentences(std::int64_t id, const QJsonObject& message) {
  // Only the command being handled or one still queued reads sentences;
  // those of a command that has ended are dropped.
  const bool wanted = (m_busy && id == m_current) ||
                      std::any_of(m_queue.begin(), m_queue.end(), [id](const QJsonObject& queued) {
                        return ToId(queued.value(QStringLiteral("id"))) == id;
                      });
  if (!wanted) return;
  SentenceBatch batch = ReadSentenceBatch(message);
  const std::pair<std::int64_t, int> key(id, batch.frameId);
  // A document never has more sentences than the cap: what goes beyond it
  // is not kept.
  std::size_t& kept = m_batchSentences[key];
  if (kept >= kMaxSentences) return;
  kept += batch.sentences.size();
  m_batches[key].push_back(std::move(batch));
  Wake();
}

std::optional<SentenceBatch> CBandHost::NextSentences(std::int64_t id, int frameId) {
  const std::pair<std::int64_t, int> key(id, frameId);
  const auto ready = [&] {
    auto it = m_batches.find(key);
    return it != m_batches.end() && !it->second.empty();
  };
  if (!WaitUntil(ready, kSentencesTimeoutMs)) return std::nullopt;
  std::deque<SentenceBatch>& batches = m_batches[key];
  SentenceBatch batch = std::move(batches.front());
  batches.pop_front();
  return batch;
}

void CBandHost::OnInputEnd() {
  m_ended = true;
  Wake();
  if (!m_busy) Finish();
}

void CBandHost::ProcessQueue() {
  m_busy = true;
  while (!m_queue.empty() && !m_ended) {
    const QJsonObject message = std::move(m_queue.front());
    m_queue.pop_front();
    m_current = ToId(message.value(QStringLiteral("id")));
    Handle(message);
    // Sentences the command did not take go with it.
    const auto ofThisCommand = [this](const auto& entry) { return entry.first.first == m_current; };
    std::erase_if(m_batches, ofThisCommand);
    std::erase_if(m_batchSentences, ofThisCommand);
  }
  m_queue.clear();
  m_busy = false;
  if (m_ended) Finish();
}

void CBandHost::Handle(const QJsonObject& message) {
  const std::int64_t id = ToId(message.value(QStringLiteral("id")));
  const QString kind = message.value(QStringLiteral("kind")).toString();
  if (kind == QStringLiteral("command")) {
    HandleCommand(id, message);
  } else if (kind == QStringLiteral("tree")) {
    HandleTree(id, message);
  } else {
    Send(ErrorMessage(id, "unknown message kind"));
  }
}

void CBandHost::HandleCommand(std::int64_t id, const QJsonObject& message) {
  const int command = message.value(QStringLiteral("command")).toInt();
  const std::optional<BandFrame> page = ReadPage(message.value(QStringLiteral("page")));
  CHostView view(*this, id);
  CDBusProgramBus bus(m_connection, *this, [&view](const std::string& text) { view.SetStatusText(text); });
  CBandToolBarCtrl toolbar(bus, view, ReadState(message.value(QStringLiteral("state"))), page ? &*page : nullptr);
  toolbar.OnCommand(command);
  view.FinishMarks();

  BandResult result;
  result.id = id;
  result.command = command;
  result.allowPopups = toolbar.State().allowPopups;
  result.keywords = view.Keywords();
  result.status = view.Status();
  result.navigateHome = view.Home();
  Send(ResultMessage(result));
}

void CBandHost::HandleTree(std::int64_t id, const QJsonObject& message) {
  CHostView view(*this, id);
  CDBusProgramBus bus(m_connection, *this, [&view](const std::string& text) { view.SetStatusText(text); });
  CBandToolBarCtrl toolbar(bus, view, ReadState(message.value(QStringLiteral("state"))), nullptr);
  toolbar.FillCategoryTree(0, toolbar.Tree().Root());
  Send(TreeMessage(id, toolbar.Tree()));
}

void CBandHost::Finish() {
  if (m_finished) return;
  m_finished = true;
  QCoreApplication::exit(0);
}

}  // namespace yvband
