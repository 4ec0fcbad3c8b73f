/// @brief The host's framing and messages: length-prefixed input in any
/// pieces, oversize messages skipped, JSON that the browser can always read,
/// and highlight answers cut into messages under the browser's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "browserband/yvband/BandMessages.h"
#include "browserband/yvband/FrameReader.h"
#include "browserband/yvband/JsonWriter.h"

namespace {

using yvband::EncodeFrame;
using yvband::FrameReader;

// Checks bytes on their way into and out of the host. The input tests build messages with
// EncodeFrame, feed them to a FrameReader in chosen pieces and compare what Drain takes out, which
// is whatever Next yields until it returns false. The output tests compare escaped JSON strings
// with literals, and let a MarkBatch hand its messages to a lambda, then read the numbers back and
// match them with the marks put in.
std::vector<FrameReader::Frame> Drain(FrameReader& reader) {
  std::vector<FrameReader::Frame> frames;
  for (FrameReader::Frame f; reader.Next(f);) frames.push_back(f);
  return frames;
}

TEST(BandFraming, MessagesArriveWholeWhateverThePieces) {
  const std::string input = EncodeFrame("{\"a\":1}") + EncodeFrame("") + EncodeFrame(std::string(300, 'x'));
  // The input is 319 bytes: three four-byte lengths and bodies of 7, 0 and 300. Pieces of 1 and 3
  // split a length itself, while input.size() delivers all three messages in one Feed.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, input.size()}) {
    FrameReader reader(1000);
    std::vector<FrameReader::Frame> frames;
    for (std::size_t i = 0; i < input.size(); i += piece) {
      reader.Feed(std::string_view(input).substr(i, piece));
      for (auto& f : Drain(reader)) frames.push_back(f);
    }
    ASSERT_EQ(frames.size(), 3u) << piece;
    EXPECT_EQ(frames[0].body, "{\"a\":1}");
    EXPECT_EQ(frames[1].body, "");
    EXPECT_EQ(frames[2].body, std::string(300, 'x'));
    EXPECT_FALSE(reader.Pending());
  }
}

TEST(BandFraming, OversizeMessageIsReportedAtOnceAndSkipped) {
  FrameReader reader(100);
  const std::string big = EncodeFrame(std::string(250, 'b'));
  reader.Feed(big.substr(0, 10));  // the length and a few bytes
  auto first = Drain(reader);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].oversize);
  EXPECT_EQ(first[0].size, 250u);
  EXPECT_TRUE(reader.Pending());
  // The message takes 4 + 250 = 254 bytes. After 10 and 100 of them, the last 144 arrive joined to
  // the next message, so skipping must stop exactly at the boundary or "next" is lost.
  reader.Feed(big.substr(10, 100));
  reader.Feed(big.substr(110) + EncodeFrame("next"));
  auto rest = Drain(reader);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_FALSE(rest[0].oversize);
  EXPECT_EQ(rest[0].body, "next");

  // The largest length the browser can announce.
  FrameReader huge(100);
  std::string header(4, '\xFF');
  huge.Feed(header + "abc");
  auto notice = Drain(huge);
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_EQ(notice[0].size, 0xFFFFFFFFu);
}

TEST(BandJson, StringsAreEscapedAndAlwaysUtf8) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nnext\ttab\x01", "\"line\\nnext\\ttab\\u0001\""},
      {"Requête €", "\"Requête €\""},
      {"bad \xC3 byte \xFF", "\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    yvband::AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json);
    // The size must equal what AppendJsonString writes, quotes and escapes included: a stray byte
    // counts three, for the U+FFFD that replaces it.
    EXPECT_EQ(yvband::JsonStringSize(c.text), c.json.size());
  }
}

TEST(BandMessages, MarksGoByDocumentAndSentenceInMessagesUnderTheBudget) {
  std::vector<std::string> sent;
  yvband::MarkBatch batch(9, [&](std::string m) { sent.push_back(std::move(m)); }, 4096);
  for (std::size_t s = 0; s < 2000; ++s) {
    batch.Add(0, s, 1, 3);
    batch.Add(0, s, 4, 13);
  }
  batch.Add(5, 7, 0, 1);
  batch.Flush();
  EXPECT_EQ(batch.Marks(), 4001u);
  ASSERT_GT(sent.size(), 3u);
  // Each message is one document's groups of marks by sentence; a group cut
  // by the budget goes on in the next message.
  std::vector<std::array<std::size_t, 3>> marks;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const std::string& m = sent[i];
    EXPECT_LT(m.size(), 4096u + 80) << i;
    EXPECT_EQ(m.substr(0, 40), "{\"v\":3,\"kind\":\"marks\",\"id\":9,\"frameId\":" +
                                   std::string(i + 1 == sent.size() ? "5" : "0"));
    const std::size_t list = m.find("\"marks\":[");
    ASSERT_NE(list, std::string::npos);
    ASSERT_EQ(m.substr(m.size() - 3), "]]}");
    // [[sentence,step,code,step,code,...],...]
    std::vector<std::size_t> group;
    std::size_t number = 0;
    bool digits = false;
    // Starts after the nine characters of "marks":[ and stops before the list's own closing
    // bracket, which would end an empty group and fail the odd-size check.
    for (std::size_t k = list + 9; k < m.size() - 2; ++k) {
      const char c = m[k];
      if (c >= '0' && c <= '9') {
        number = number * 10 + static_cast<std::size_t>(c - '0');
        digits = true;
        continue;
      }
      // The flag, not the value, tells that a number has ended, so sentence 0 and step 0 are kept.
      if (digits) group.push_back(number);
      number = 0;
      digits = false;
      if (c == ']') {
        // A sentence number followed by pairs makes an odd count: [0,1,3,4,13] holds five numbers
        // and yields {0,1,3} and {0,4,13}.
        ASSERT_EQ(group.size() % 2, 1u);
        for (std::size_t g = 1; g < group.size(); g += 2) marks.push_back({group[0], group[g], group[g + 1]});
        group.clear();
      }
    }
  }
  ASSERT_EQ(marks.size(), 4001u);
  for (std::size_t s = 0; s < 2000; ++s) {
    ASSERT_EQ(marks[2 * s], (std::array<std::size_t, 3>{s, 1, 3}));
    ASSERT_EQ(marks[2 * s + 1], (std::array<std::size_t, 3>{s, 4, 13}));
  }
  EXPECT_EQ(marks.back(), (std::array<std::size_t, 3>{7, 0, 1}));
}

}  // namespace
