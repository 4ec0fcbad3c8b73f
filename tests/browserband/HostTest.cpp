/// @brief The host as the browser runs it: framed JSON on its pipes, and on a
/// private bus a test program playing "Yolvane.Application".
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstring>
#include <map>

#include "browserband/yvband/BandLimits.h"
#include "browserband/yvband/BandStrings.h"
#include "browserband/yvband/ExtensionIdentity.h"
#include "tests/browserband/HostSupport.h"

namespace {

using bandtest::HostProcess;
using bandtest::PrivateBus;

// Tests the host from outside, through its pipes, its exit code and the calls a test program
// records on a private bus. The helpers at the top build protocol messages (commands, tree
// requests, frames, sentences) and flatten the answers for comparison. A test starts a
// HostProcess, sends messages and reads answers until the result; where the bus matters, it then
// compares the program's record. Tests without a program use NoBus(), and those with one set its
// table before starting it. The last tests cover the manifests written at registration and the
// extension's id.
QJsonObject State(int category, const QString& keywords = {}, bool allow = true) {
  return {{"category", category}, {"keywords", keywords}, {"allow", allow}};
}

// Version 3 is the one these tests expect to be served; the test of oversize messages sends
// version 1 to see it refused. Without a page the field is sent as null, not left out.
QJsonObject Command(int id, int command, const QJsonObject& state, const QJsonValue& page = QJsonValue::Null) {
  return {{"v", 3}, {"kind", "command"}, {"id", id}, {"command", command}, {"state", state}, {"page", page}};
}

QJsonObject TreeRequest(int id, int category = 0) {
  return {{"v", 3}, {"kind", "tree"}, {"id", id}, {"state", State(category)}};
}

// The document and html flags are fixed to true, so a tab without a document has to be built by
// hand. Child frames nest through frames, each with its own anchors.
QJsonObject Frame(int frameId, const QString& url, const QString& title, QJsonArray anchors = {},
                  QJsonArray frames = {}, bool frameset = false) {
  return {{"frameId", frameId}, {"document", true}, {"html", true}, {"frameset", frameset}, {"url", url},
          {"title", title},     {"anchors", anchors}, {"frames", frames}};
}

/// A sentence as the page sends it: its text and its steps' lengths (in
/// UTF-16 units).
QJsonObject SentenceOf(const QStringList& steps, const QJsonArray& unmarkable = {}) {
  QJsonArray lengths;
  // QString::size() counts UTF-16 units: the steps "Le ", "héron" and "." give the text "Le
  // héron." and the lengths 3, 5, 1.
  for (const QString& step : steps) lengths.append(step.size());
  QJsonObject sentence{{"text", steps.join(QString())}, {"steps", lengths}};
  // Holds indexes of steps, counted from 0, that must get no mark; the field is sent only when
  // there are some.
  if (!unmarkable.isEmpty()) sentence.insert("unmarkable", unmarkable);
  return sentence;
}

/// Sentences first, first + 1, ... of a document of command id.
QJsonObject Sentences(int id, int frameId, int first, const QJsonArray& sentences, bool end = false) {
  return {{"v", 3}, {"kind", "sentences"}, {"id", id}, {"frameId", frameId}, {"first", first},
          {"sentences", sentences}, {"end", end}};
}

/// The marks of the answers: sentence -> [step, style text] in their order.
std::map<int, std::vector<std::pair<int, std::string>>> MarksOf(const std::vector<QJsonObject>& answers) {
  std::map<int, std::vector<std::pair<int, std::string>>> out;
  for (const QJsonObject& m : answers) {
    if (m.value("kind").toString() != "marks") continue;
    const QJsonArray styles = m.value("styles").toArray();
    for (const QJsonValue& g : m.value("marks").toArray()) {
      const QJsonArray group = g.toArray();
      // Index 0 is the sentence and pairs follow: [2, 1, 0] means sentence 2, step 1, styles[0].
      // The bound i + 1 keeps the loop within the group, and an empty group adds nothing.
      for (qsizetype i = 1; i + 1 < group.size(); i += 2) {
        // Appending to the sentence's entry joins the marks of a sentence whose group is split
        // over several messages.
        out[group[0].toInt()].emplace_back(group[i].toInt(), styles[group[i + 1].toInt()].toString().toStdString());
      }
    }
  }
  return out;
}

QProcessEnvironment NoBus() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // No bus can be reached at this address. Without it the host would inherit the session bus of
  // whoever runs the tests and might find a real program there.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  return env;
}

QString Kind(const QJsonObject& m) { return m.value("kind").toString(); }

std::vector<QJsonObject> Calls(const PrivateBus& bus, const QString& method) {
  std::vector<QJsonObject> calls;
  // Reads the whole record anew, so counts grow over a test: a second AddHtmlDoc is found at index
  // 1, after the first.
  for (const QJsonObject& e : bus.Record()) {
    if (e.value("method").toString() == method) calls.push_back(e);
  }
  return calls;
}

/// The tree answer's labels, nested with brackets.
QString Labels(const QJsonArray& items) {
  QStringList out;
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    QString text = item.value("label").toString();
    // Recursion puts an item's children in brackets behind it: Oiseaux with the child Hérons gives
    // "Oiseaux[Hérons]".
    if (item.contains("children")) text += "[" + Labels(item.value("children").toArray()) + "]";
    out << text;
  }
  return out.join(", ");
}

TEST(BandHost, RefusesToServeAnyoneButTheExtension) {
  // The origin has the right form but another id, so the refusal must come from comparing the id
  // and not from a malformed argument.
  HostProcess stranger(NoBus(), {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"});
  ASSERT_TRUE(stranger.Process().waitForFinished(10000));
  EXPECT_EQ(stranger.Process().exitCode(), 2);
  // Standard output is the message channel, so a refused caller must not get even one frame.
  EXPECT_TRUE(stranger.Process().readAllStandardOutput().isEmpty());

  // Firefox names the manifest, then the extension.
  HostProcess firefox(NoBus(), {"/usr/lib/mozilla/native-messaging-hosts/yolvane.browserband.json",
                                yvband::kGeckoExtensionId});
  // Command 0x8005 gets its result without a page or a bus, which makes it a handy sign that the
  // host is serving.
  firefox.Send(Command(1, 0x8005, State(0)));
  EXPECT_EQ(Kind(firefox.Read()), "result");
  EXPECT_TRUE(firefox.CloseAndWait());
}

// Four frames go in before any answer is read, three of them faulty in different ways. Their
// answers must come back in the same order, which shows that the host finds the start of the next
// frame after every fault.
TEST(BandHost, SkipsAnOversizeMessageAnswersTheNextAndEndsWithItsInput) {
  HostProcess host(NoBus());
  const std::uint32_t size = static_cast<std::uint32_t>(yvband::kMaxIncomingMessage + 1);
  QByteArray header(4, '\0');
  std::memcpy(header.data(), &size, 4);
  // The whole announced body is really sent: the host has to read past all of it, or it would take
  // blanks for the next header.
  host.SendRaw(header + QByteArray(static_cast<qsizetype>(size), ' '));
  host.Send(Command(2, 0x8005, State(0)));
  // Four bytes of length (8, lowest byte first) and the 8 characters "not json". The size 12 is
  // given because the literal holds zero bytes, at which a plain C string would end.
  host.SendRaw(QByteArray("\x08\0\0\0not json", 12));
  host.Send({{"v", 1}, {"kind", "command"}, {"id", 3}});

  const QJsonObject refused = host.Read();
  EXPECT_EQ(Kind(refused), "error");
  EXPECT_TRUE(refused.value("error").toString().startsWith("message too large")) << refused.value("error").toString().toStdString();
  const QJsonObject toggled = host.Read();
  EXPECT_EQ(Kind(toggled), "result");
  EXPECT_EQ(toggled.value("id").toInt(), 2);
  // The command went out with allow true, so false here is the toggled value. The default true
  // makes an absent field fail the check as well.
  EXPECT_FALSE(toggled.value("allow").toBool(true));
  EXPECT_TRUE(toggled.value("checked").toBool());
  EXPECT_EQ(host.Read().value("error").toString(), "not a JSON object");
  const QJsonObject version = host.Read();
  EXPECT_EQ(version.value("error").toString(), "unsupported protocol version");
  // The id comes back even though the version is refused, so the sender can tell which request
  // failed.
  EXPECT_EQ(version.value("id").toInt(), 3);

  EXPECT_TRUE(host.CloseAndWait());
  EXPECT_EQ(host.Process().exitCode(), 0);
}

TEST(BandHost, LargePageAnswersComeInMessagesUnderTheBrowserLimit) {
  constexpr int kSentences = 10000;
  constexpr int kSteps = 20;  // the last one never marked
  constexpr int kBatch = 2500;
  QStringList steps;
  for (int k = 0; k < kSteps - 1; ++k) steps << "mot ";
  steps << ".";
  const QJsonObject sentence = SentenceOf(steps);
  QJsonObject page = Frame(7, "http://127.0.0.1/big.html", "big");
  // Tells the host how many sentences will follow the command in batches of their own.
  page.insert("sentences", kSentences);

  HostProcess host(NoBus());
  // The keyword is written "Mot" and the steps hold "mot ", so the marks also depend on ignoring
  // case and the blank after the word.
  host.Send(Command(4, 0x8004, State(0, "Mot"), page));
  for (int first = 0; first < kSentences; first += kBatch) {
    QJsonArray batch;
    for (int i = 0; i < kBatch; ++i) batch.append(sentence);
    // Only the last batch closes the document: 7500 + 2500 == 10000.
    host.Send(Sentences(4, 7, first, batch, first + kBatch == kSentences));
  }
  const std::vector<QJsonObject> answers = host.ReadUntil("result", 60000);
  ASSERT_FALSE(answers.empty());
  EXPECT_EQ(Kind(answers.back()), "result");
  std::size_t marks = 0;
  int batches = 0;
  for (const QJsonObject& m : answers) {
    if (Kind(m) != "marks") continue;
    ++batches;
    EXPECT_EQ(m.value("frameId").toInt(), 7);
    const QJsonArray styles = m.value("styles").toArray();
    for (const QJsonValue& g : m.value("marks").toArray()) {
      // [sentence, step, style, step, style, ...]; a sentence cut by the
      // budget goes on in the next message.
      const QJsonArray group = g.toArray();
      // One sentence number and whole pairs always make an odd size; the halving below then drops
      // the sentence number, so 39 entries count as 19 marks.
      ASSERT_EQ(group.size() % 2, 1);
      marks += static_cast<std::size_t>(group.size()) / 2;
      for (qsizetype i = 1; i < group.size(); i += 2) {
        ASSERT_LT(group[i].toInt(), kSteps - 1);  // never the last step
        ASSERT_EQ(styles[group[i + 1].toInt()].toString(), "color:#000000; background-color:#00FFFF;");
      }
    }
  }
  EXPECT_GE(batches, 4);  // at least one message per batch of sentences
  // 10000 sentences with 19 marked steps each make 190000 marks; a mark lost or repeated where an
  // answer is split changes the sum.
  EXPECT_EQ(marks, std::size_t{kSentences} * (kSteps - 1));
  // Sizes() holds the length of each body without its 4-byte header, for every message read, not
  // just the marks.
  for (std::size_t size : host.Sizes()) EXPECT_LT(size, yvband::kMaxOutgoingMessage);
}

TEST(BandHost, EachBatchOfSentencesIsMarkedBeforeTheNextComes) {
  // Three sentences, the last sent first (as the page sends what is on
  // screen first); a keyword with an accent after a character of two UTF-16
  // units, and a step the page cannot wrap.
  const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E ");  // U+1D11E, a surrogate pair
  QJsonObject page = Frame(0, "http://127.0.0.1/", "p");
  page.insert("sentences", 3);
  HostProcess host(NoBus());
  host.Send(Command(6, 0x8004, State(0, "héron"), page));
  // Were this batch taken, its "héron " would show up as sentence 0 in the map compared below.
  host.Send(Sentences(5, 0, 0, {SentenceOf({"héron ", "."})}));  // another command's: dropped
  // The clef and its blank take 3 UTF-16 units but only 2 characters, so "Héron " starts at unit
  // 3. A host counting characters would place every later step one too early.
  host.Send(Sentences(6, 0, 2, {SentenceOf({clef, "Héron ", "cendré", "."})}));
  // The other two sentences have not been sent yet, so a host that saved its marks for the end
  // would leave this read to time out.
  std::vector<QJsonObject> answers = host.ReadUntil("marks");
  EXPECT_EQ(MarksOf(answers), (std::map<int, std::vector<std::pair<int, std::string>>>{
                                  {2, {{1, "color:#000000; background-color:#00FFFF;"}}}}));

  // Sentence 0 has its match in step 1, the very step listed as unmarkable, so only sentence 1 may
  // appear in the answer. It also completes the three sentences announced.
  host.Send(Sentences(6, 0, 0, {SentenceOf({"Le ", "héron", "."}, {1}), SentenceOf({"Un ", "héron ", "vole", "."})}, true));
  answers = host.ReadUntil("result");
  EXPECT_EQ(MarksOf(answers), (std::map<int, std::vector<std::pair<int, std::string>>>{
                                  {1, {{1, "color:#000000; background-color:#00FFFF;"}}}}));
  EXPECT_EQ(Kind(answers.back()), "result");

  // A page that ends before it has sent all it said: the result comes with
  // the marks of what came; steps past the text are none of it.
  page.insert("sentences", 5);
  host.Send(Command(7, 0x8004, State(0, "vol"), page));
  QJsonObject overrun = SentenceOf({"vol ", "vol ", "."});
  // The text "vol vol ." has 9 units, which the lengths 4, 4 and 1 use up; the fourth step, of 30,
  // would begin beyond the text and has to be ignored.
  overrun.insert("steps", QJsonArray{4, 4, 1, 30});
  host.Send(Sentences(7, 0, 0, {overrun}, true));
  answers = host.ReadUntil("result");
  EXPECT_EQ(MarksOf(answers), (std::map<int, std::vector<std::pair<int, std::string>>>{
                                  {0, {{0, "color:#000000; background-color:#00FFFF;"},
                                       {1, "color:#000000; background-color:#00FFFF;"}}}}));
  EXPECT_TRUE(host.CloseAndWait());
}

TEST(BandHost, SentencesAndStepsAreCappedBeforeTheyAreMatched) {
  // One sentence more than the cap; one sentence of more steps than the cap;
  // one step longer than the cap: each marked only within its cap.
  QJsonArray sentences;
  const QJsonObject small = SentenceOf({"a ", "."});
  for (std::size_t i = 0; i <= yvband::kMaxSentences; ++i) sentences.append(small);  // one beyond the cap
  QStringList many;
  for (std::size_t i = 0; i < yvband::kMaxSteps + 10; ++i) many << "a ";
  // Every step here matches the keyword, so the number of marks shows directly how many steps were
  // taken.
  sentences[0] = SentenceOf(many);
  sentences[1] = SentenceOf({QString(static_cast<qsizetype>(yvband::kMaxStepLength) + 1, 'a') + " ", "a ", "."});
  QJsonObject page = Frame(0, "http://127.0.0.1/", "caps");
  page.insert("sentences", static_cast<int>(yvband::kMaxSentences) + 1);

  HostProcess host(NoBus());
  host.Send(Command(1, 0x8004, State(0, "a"), page));
  // No end flag is set, so the host has only the announced count and its own cap to tell that the
  // sentences are complete.
  host.Send(Sentences(1, 0, 0, sentences));
  std::map<int, std::size_t> marked;  // sentence -> marks
  for (const auto& [sentence, marks] : MarksOf(host.ReadUntil("result", 60000))) marked[sentence] = marks.size();
  // Checked before the lookups below, because marked[0] on a map inserts an entry that isn't there
  // and would change the size.
  EXPECT_EQ(marked.size(), yvband::kMaxSentences);
  EXPECT_EQ(marked[0], yvband::kMaxSteps - 1);  // the steps within the cap, the last one never
  EXPECT_EQ(marked[1], 1u);                     // the long step is left out
  // Sentences count from 0, so the index kMaxSentences is the one sentence beyond the cap.
  EXPECT_EQ(marked.count(static_cast<int>(yvband::kMaxSentences)), 0u);
}

TEST(BandHost, PageDataIsCappedBeforeItReachesTheBus) {
  PrivateBus bus;
  // The table is empty and the bus may not start the program: this test needs only the record of
  // what reaches it.
  bus.SetProgram({}, false);
  bus.StartProgram();
  HostProcess host(bus.Environment());

  // A title over its cap, an address over its cap among more anchors than
  // the cap, and more frames than the cap.
  QJsonArray anchors{"http://127.0.0.1/" + QString(static_cast<qsizetype>(yvband::kMaxUrlLength), 'x')};
  for (std::size_t i = 0; i < yvband::kMaxAnchors + 5; ++i) anchors.append("http://127.0.0.1/" + QString::number(i));
  QJsonArray frames;
  for (std::size_t i = 0; i < yvband::kMaxFrames + 10; ++i) frames.append(Frame(static_cast<int>(i) + 1, "http://127.0.0.1/f", "f"));
  host.Send(Command(1, 0x8002, State(0), Frame(0, "http://127.0.0.1/", QString(5000, 't'), anchors, frames)));
  // Each command is followed to its result before the next, so the calls are made in a known order
  // by the time the record is read.
  host.ReadUntil("result");
  host.Send(Command(2, 0x8003, State(0), Frame(0, "http://127.0.0.1/", "t", anchors)));
  host.ReadUntil("result");
  // Frames nested deeper than the cap.
  QJsonObject nested = Frame(30, "http://127.0.0.1/deep", "deep", {"http://127.0.0.1/30"});
  // Wraps frame 30 in frames 29 down to 0, which makes 31 levels with one link each; the number of
  // links that arrive is therefore the number of levels taken.
  for (int d = 29; d >= 0; --d) nested = Frame(d, "http://127.0.0.1/n", "n", {"http://127.0.0.1/" + QString::number(d)}, {nested});
  host.Send(Command(3, 0x8003, State(0), nested));
  host.ReadUntil("result");

  const std::vector<QJsonObject> added = Calls(bus, "AddHtmlDoc");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].value("title").toString().size(), static_cast<qsizetype>(yvband::kMaxTitleLength));
  EXPECT_EQ(added[0].value("frames").toInt(), static_cast<int>(yvband::kMaxFrames) - 1);  // the top is one of them
  const std::vector<QJsonObject> links = Calls(bus, "AddHtmlDocLinks");
  ASSERT_EQ(links.size(), 2u);
  const QJsonArray taken = links[0].value("links").toArray();
  // There are kMaxAnchors + 6 anchors in all. A full kMaxAnchors of them arriving, from number 0
  // on, means the dropped address used up no place.
  EXPECT_EQ(static_cast<std::size_t>(taken.size()), yvband::kMaxAnchors);
  EXPECT_EQ(taken.first().toString(), "http://127.0.0.1/0");  // the long address dropped, not cut
  EXPECT_EQ(static_cast<std::size_t>(links[1].value("links").toArray().size()), yvband::kMaxFrameDepth);
  EXPECT_TRUE(host.CloseAndWait());
}

TEST(BandHost, PageAndLinksReachTheProgramThroughTheBrowserObject) {
  PrivateBus bus;
  // Each key is a category and its text lists what lies below it: "0" names Oiseaux with number
  // 12, "12" names Hérons with 15, and "15" is empty, which ends that branch.
  bus.SetProgram({{"topics", QJsonObject{{"0", "CAT::Oiseaux::12##QRY::Requête vol::14##"},
                                         {"12", "CAT::Hérons::15##"}, {"14", ""}, {"15", ""}}}},
                 false);
  bus.StartProgram();
  HostProcess host(bus.Environment());

  // The chosen category 12 is expected again as the item of the program's call, and the inner
  // frame as its count of 1.
  host.Send(Command(5, 0x8002, State(12),
                    Frame(0, "http://127.0.0.1:8000/heron.html", "Le héron", {"http://127.0.0.1:8000/a.html"},
                          {Frame(3, "http://127.0.0.1:8000/inner.html", "inner")})));
  const std::vector<QJsonObject> answers = host.ReadUntil("result");
  // The text arrives twice, first as a status message of its own and then inside the result.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(Kind(answers[0]), "status");
  EXPECT_EQ(answers[0].value("text").toString(), "Yolvane took: Le héron");
  EXPECT_EQ(answers[1].value("status").toString(), "Yolvane took: Le héron");

  const std::vector<QJsonObject> added = Calls(bus, "AddHtmlDoc");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].value("item").toInt(), 12);
  EXPECT_EQ(added[0].value("url").toString(), "http://127.0.0.1:8000/heron.html");
  EXPECT_EQ(added[0].value("title").toString(), "Le héron");
  EXPECT_TRUE(added[0].value("document").toBool());
  EXPECT_TRUE(added[0].value("html").toBool());
  EXPECT_EQ(added[0].value("frames").toInt(), 1);
  // Only the program may read the page, and only during its call.
  EXPECT_EQ(added[0].value("foreign").toString(), "org.freedesktop.DBus.Error.AccessDenied");
  // Calls the same object on the same connection once the command is over. The prefix fits
  // UnknownObject and UnknownMethod alike, but not ServiceUnknown, which the bus would give if the
  // host had simply left it.
  const QString after = bus.Send({"--dest=" + added[0].value("caller").toString(), added[0].value("path").toString(),
                                  "Yolvane.Browser.GetTitle"});
  EXPECT_TRUE(after.contains("Error org.freedesktop.DBus.Error.Unknown")) << after.toStdString();

  // A tab without a page: the program is told there is no document.
  host.Send(Command(8, 0x8002, State(0), QJsonObject{{"frameId", 0}, {"document", false}}));
  EXPECT_EQ(Kind(host.ReadUntil("result").back()), "result");
  const std::vector<QJsonObject> empty = Calls(bus, "AddHtmlDoc");
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_FALSE(empty[1].value("document").toBool(true));
  EXPECT_FALSE(empty[1].value("html").toBool(true));

  // The links of the frames, frames within frames included, come back too.
  const QJsonObject frameset = Frame(
      0, "http://127.0.0.1:8000/frames.html", "frames", {},
      {Frame(1, "http://127.0.0.1:8000/f1.html", "f1", {"http://x/1", "http://x/2"}),
       Frame(2, "http://127.0.0.1:8000/f2.html", "f2", {}, {Frame(4, "http://127.0.0.1:8000/f3.html", "f3", {"http://x/3"})},
             true)},
      true);
  host.Send(Command(6, 0x8003, State(0), frameset));
  EXPECT_EQ(Kind(host.ReadUntil("result").back()), "result");
  const std::vector<QJsonObject> links = Calls(bus, "AddHtmlDocLinks");
  ASSERT_EQ(links.size(), 1u);
  // The order is part of the check: the links of frame 1 come first, then that of frame 4, found
  // inside frame 2, which has none itself.
  EXPECT_EQ(links[0].value("links").toArray(), (QJsonArray{"http://x/1", "http://x/2", "http://x/3"}));

  // The tree, with the program's texts intact.
  host.Send(TreeRequest(7));
  const QJsonObject tree = host.Read();
  EXPECT_EQ(Kind(tree), "tree");
  // The first entry is not in the table: the host adds it itself, and it is there even when no
  // program runs.
  EXPECT_EQ(Labels(tree.value("items").toArray()), "No Category profiling, Oiseaux[Hérons], Requête vol");
  EXPECT_TRUE(host.CloseAndWait());
}

TEST(BandHost, StartsTheProgramOnlyAfterOk) {
  PrivateBus bus;
  // The program can be started by the bus but isn't running, which is the case in which the host
  // has to ask first.
  bus.SetProgram({{"topics", QJsonObject{{"0", "CAT::Oiseaux::12##"}, {"12", ""}}}}, true);
  HostProcess host(bus.Environment());

  // The refusal comes first, on the same host process, so the second question also shows that a
  // refusal is not remembered.
  for (bool ok : {false, true}) {
    host.Send(TreeRequest(ok ? 2 : 1));
    const QJsonObject question = host.Read();
    ASSERT_EQ(Kind(question), "question");
    EXPECT_EQ(question.value("text").toString(), yvband::kLaunchQuestion);
    EXPECT_EQ(question.value("caption").toString(), yvband::kLaunchCaption);
    // Sends back the question's own value, which ties the answer to what was asked.
    host.Send({{"v", 3}, {"kind", "answer"}, {"question", question.value("question")}, {"ok", ok}});
    // Allows more time than the default, since after ok the program has to start before the tree
    // can be read.
    const QJsonObject tree = host.Read(30000);
    ASSERT_EQ(Kind(tree), "tree");
    if (!ok) {
      EXPECT_EQ(Labels(tree.value("items").toArray()), "No Category profiling");
      // The record file appears only when the program runs, so an empty record shows that nothing
      // was started before consent.
      EXPECT_TRUE(bus.Record().empty());
    } else {
      EXPECT_EQ(Labels(tree.value("items").toArray()), "No Category profiling, Oiseaux");
      // One "started" entry means that asking for several levels of the tree did not start the
      // program more than once.
      EXPECT_EQ(Calls(bus, "started").size(), 1u);
    }
  }
  EXPECT_TRUE(host.CloseAndWait());
}

TEST(BandHost, WithoutAStartableProgramTheStatusIsString103) {
  PrivateBus bus;
  // SetProgram was never called, so the bus has no activation file and there is nothing to ask the
  // user about; a question would be an extra answer in the counts below.
  HostProcess host(bus.Environment());
  host.Send(Command(8, 0x8001, State(0)));
  std::vector<QJsonObject> answers = host.ReadUntil("result");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].value("text").toString(), yvband::kString103);
  EXPECT_EQ(answers[1].value("status").toString(), yvband::kString103);

  host.Send(Command(9, 0x8002, State(0), Frame(0, "http://127.0.0.1/", "t")));
  answers = host.ReadUntil("result");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1].value("text").toString(), yvband::kString105);
  EXPECT_TRUE(host.CloseAndWait());
}

TEST(BandHost, RegisterWritesTheManifestsAndUnregisterRemovesThem) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Both variables point into the temporary folder, because the two manifests are looked for under
  // different ones; this also keeps the tester's own browser settings untouched.
  env.insert("HOME", home.path());
  env.insert("XDG_CONFIG_HOME", home.path() + "/config");
  const QString chromium = home.path() + "/config/chromium/NativeMessagingHosts/yolvane.browserband.json";
  const QString firefox = home.path() + "/.mozilla/native-messaging-hosts/yolvane.browserband.json";

  QProcess reg;
  reg.setProcessEnvironment(env);
  reg.start(bandtest::HostPath(), {"--register"});
  ASSERT_TRUE(reg.waitForFinished(10000));
  EXPECT_EQ(reg.exitCode(), 0);

  QFile c(chromium);
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  const QJsonObject cm = QJsonDocument::fromJson(c.readAll()).object();
  EXPECT_EQ(cm.value("name").toString(), "yolvane.browserband");
  EXPECT_EQ(cm.value("type").toString(), "stdio");
  // The manifest must hold the resolved absolute path, with links followed, because the browser
  // starts the host from it.
  EXPECT_EQ(cm.value("path").toString(), QFileInfo(bandtest::HostPath()).canonicalFilePath());
  EXPECT_EQ(cm.value("allowed_origins").toArray(), QJsonArray{yvband::kChromiumOrigin});
  EXPECT_FALSE(cm.value("description").toString().isEmpty());
  QFile f(firefox);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object().value("allowed_extensions").toArray(),
            QJsonArray{yvband::kGeckoExtensionId});

  // The same QProcess runs again and keeps its environment, so the removal looks in the same
  // temporary home.
  reg.start(bandtest::HostPath(), {"--unregister"});
  ASSERT_TRUE(reg.waitForFinished(10000));
  EXPECT_EQ(reg.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(chromium));
  EXPECT_FALSE(QFile::exists(firefox));
}

TEST(BandExtension, TheManifestKeyGivesTheBuiltInId) {
  QFile file(QStringLiteral(YV_BAND_EXTENSION "/manifest.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
  const QByteArray der = QByteArray::fromBase64(manifest.value("key").toString().toLatin1());
  // Chromium derives an extension's id from its public key: the first 16 bytes of the SHA-256
  // hash, which are 32 hex digits.
  const QByteArray hex = QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex().left(32);
  QByteArray id;
  // Shifts each hex digit into the letters a to p: "3f" becomes 'a' + 3 and 'a' + 15, that is
  // "dp".
  for (char c : hex) id.append(static_cast<char>('a' + QByteArray(1, c).toInt(nullptr, 16)));
  // If the key in the manifest and the built-in id drift apart, the host would refuse its own
  // extension, as it compares the caller's origin.
  EXPECT_EQ(id.toStdString(), yvband::kChromiumExtensionId);
  EXPECT_EQ(manifest.value("browser_specific_settings").toObject().value("gecko").toObject().value("id").toString(),
            yvband::kGeckoExtensionId);
}

}  // namespace
