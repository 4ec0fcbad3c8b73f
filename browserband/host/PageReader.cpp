/// @brief Reading the command's state and page with their caps.
#include "browserband/host/PageReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <climits>

#include "browserband/yvband/BandLimits.h"
#include "browserband/yvband/BandText.h"

namespace yvband {
namespace {

// Turns the extension's JSON into BandState, BandFrame and SentenceBatch, holding frames, anchors,
// sentences and steps to their limits. Missing or wrongly typed fields do not fail but take
// defaults such as 0, false or empty text. ReadPage builds the frame tree recursively, while
// ReadSentenceBatch reads the sentences, which come in messages of their own. Numbers pass through
// ToInt, because casting a double outside int's range is undefined: 1e12 becomes INT_MAX, while
// NaN and anything below INT_MIN become 0.
int ToInt(const QJsonValue& v) {
  const double d = v.toDouble();
  if (!(d > INT_MIN)) return d == INT_MIN ? INT_MIN : 0;  // NaN and below
  if (d >= INT_MAX) return INT_MAX;
  return static_cast<int>(d);
}

std::string Text(const QJsonValue& v) { return v.toString().toStdString(); }

std::string Url(const QJsonValue& v) {
  std::string url = Text(v);
  // An overlong address is dropped whole, since a shortened one would name another place.
  return url.size() <= kMaxUrlLength ? url : std::string();
}

// {"text": ..., "steps": [lengths], "unmarkable": [...]}: the sentence's
// text, cut into its steps by their lengths in UTF-16 units.
BandSentence ReadSentence(const QJsonObject& json) {
  BandSentence sentence;
  const QString text = json.value(QStringLiteral("text")).toString();
  const QJsonArray steps = json.value(QStringLiteral("steps")).toArray();
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(steps.size()), kMaxSteps);
  std::vector<bool> markable(n, true);
  for (const QJsonValue& v : json.value(QStringLiteral("unmarkable")).toArray()) {
    const int k = ToInt(v);
    if (k >= 0 && static_cast<std::size_t>(k) < n) markable[static_cast<std::size_t>(k)] = false;
  }
  qsizetype at = 0;
  std::string step;
  for (std::size_t i = 0; i < n; ++i) {
    const int length = ToInt(steps[static_cast<qsizetype>(i)]);
    // Comparing with what is left avoids overflow in at + length. With 10 units of text and at =
    // 7, a length of 3 passes and 4 ends the loop, keeping the steps already read.
    if (length <= 0 || length > text.size() - at) break;  // steps beyond the text are none of its own
    step = QStringView(text).mid(at, length).toUtf8().toStdString();
    at += length;
    // The limit counts UTF-8 bytes, not UTF-16 units. An overlong step is still passed on, empty
    // and unmarkable, so that the steps after it keep their positions.
    if (step.size() > kMaxStepLength) sentence.AddStep(std::string_view(), false);
    else sentence.AddStep(step, markable[i]);
  }
  return sentence;
}

BandFrame ReadFrame(const QJsonObject& json, std::size_t depth, std::size_t& frames) {
  BandFrame frame;
  frame.frameId = ToInt(json.value(QStringLiteral("frameId")));
  frame.hasDocument = json.value(QStringLiteral("document")).toBool();
  frame.isHtml = json.value(QStringLiteral("html")).toBool();
  frame.isFrameset = json.value(QStringLiteral("frameset")).toBool();
  frame.url = Url(json.value(QStringLiteral("url")));
  frame.title = std::string(Utf8Prefix(Text(json.value(QStringLiteral("title"))), kMaxTitleLength));

  for (const QJsonValue& v : json.value(QStringLiteral("anchors")).toArray()) {
    if (frame.anchors.size() >= kMaxAnchors) break;
    // Skipped entries do not use up the limit, which counts only the anchors kept.
    if (!v.isString()) continue;
    std::string anchor = Url(v);
    if (!anchor.empty()) frame.anchors.push_back(std::move(anchor));
  }

  // Negative counts are raised to 0 before the cast, which would otherwise turn -1 into a huge
  // size.
  frame.sentenceCount = static_cast<std::size_t>(std::max(0, ToInt(json.value(QStringLiteral("sentences")))));
  frame.sentenceCount = std::min(frame.sentenceCount, kMaxSentences);

  if (depth < kMaxFrameDepth) {
    for (const QJsonValue& v : json.value(QStringLiteral("frames")).toArray()) {
      if (frames >= kMaxFrames) break;
      // The counter is shared by the whole tree and starts at 1 for the root. Counting before the
      // descent lets a frame's own children use up the allowance before its later siblings.
      ++frames;
      frame.frames.push_back(ReadFrame(v.toObject(), depth + 1, frames));
    }
  }
  return frame;
}

}  // namespace

BandState ReadState(const QJsonValue& value) {
  const QJsonObject json = value.toObject();
  BandState state;
  state.category = ToInt(json.value(QStringLiteral("category")));
  state.keywords = Text(json.value(QStringLiteral("keywords")));
  // Popups stay allowed unless the message carries an explicit false.
  state.allowPopups = json.value(QStringLiteral("allow")).toBool(true);
  return state;
}

std::optional<BandFrame> ReadPage(const QJsonValue& page) {
  if (!page.isObject()) return std::nullopt;
  std::size_t frames = 1;
  return ReadFrame(page.toObject(), 1, frames);
}

SentenceBatch ReadSentenceBatch(const QJsonObject& message) {
  SentenceBatch batch;
  batch.frameId = ToInt(message.value(QStringLiteral("frameId")));
  batch.first = static_cast<std::size_t>(std::max(0, ToInt(message.value(QStringLiteral("first")))));
  batch.end = message.value(QStringLiteral("end")).toBool();
  // Keeps the subtraction below from wrapping. A batch starting two below the limit with five
  // sentences keeps two; one starting at the limit keeps none but still carries its end flag.
  if (batch.first >= kMaxSentences) return batch;
  const QJsonArray sentences = message.value(QStringLiteral("sentences")).toArray();
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(sentences.size()), kMaxSentences - batch.first);
  batch.sentences.reserve(n);
  for (std::size_t i = 0; i < n; ++i) batch.sentences.push_back(ReadSentence(sentences[static_cast<qsizetype>(i)].toObject()));
  return batch;
}

}  // namespace yvband
