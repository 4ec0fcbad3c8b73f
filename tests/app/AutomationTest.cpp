// The automation object in process, on the test program's private session
// bus: its methods called from a second connection, which exports the
// browser pages on a thread of their own, the batches recorded, and the
// calls kept while the program is busy.
#include "app/CMainFrame.h"
#include "app/CQtMessageBox.h"
#include "app/CYVWebInterface.h"
#include "app/CYolvaneApp.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "platform/CYVRegistry.h"
#include "tests/app/AppObjectSupport.h"
#include "tests/app/autoclient/CBrowserPages.h"
#include "views/CCtrlItemTree.h"
#include "views/CListMenu.h"
#include "views/CWndTreeItems.h"
#include "widgets/CModalRunner.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QXmlStreamReader>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

// The tests start the program in this process, send it D-Bus messages from a client connection and
// pump the event loop until the reply is in, so waiting for an answer is also what lets the
// program produce it. The fixture puts a recorder in place of the step that adds documents, and
// the page methods are judged by the batch handed over and the status text the browser receives.
// The later tests make a call arrive while a dialog, a question, a menu or a server wait is in
// progress. HeldCalls() then shows that it was kept, and its reply shows when it ran.
extern std::string g_automationBus;

using yvtest::AppObjectTest;
using yvtest::CBrowserPages;
using yvtest::CPageSpec;
using yvtest::PluginSet;
using yvtest::PumpUntil;

namespace {

/// A batch handed to the acquisition.
struct Batch {
  // Copied out because the documents are deleted as the batch is recorded. An empty list is still
  // a batch, which the tests tell apart from no batch at all.
  std::vector<std::string> urls;
  std::string origin;
  // Borrowed pointers, compared with the fixture's items but not followed.
  CYVItem* category = nullptr;
  CYVQuery* query = nullptr;
};

class Automation : public AppObjectTest {
 protected:
  void SetUp() override {
    AppObjectTest::SetUp();
    // Qt finds a bus connection again by its name, so the counter gives each test a new one:
    // automation-client-1, then automation-client-2.
    static int serial = 0;
    m_clientName = QStringLiteral("automation-client-%1").arg(++serial);
    m_client = QDBusConnection::connectToBus(QString::fromStdString(g_automationBus), m_clientName);
    ASSERT_TRUE(m_client.isConnected());
    // The pages are served by this thread's event loop, so it has to run before a method that
    // calls a page back is tried.
    m_pagesThread.start();
    // The recorder holds the fixture's address, which is why TearDown must take it out again
    // before the fixture goes.
    CYVWebInterface::SetAddDocuments([this](std::vector<CYVDocument*>* documents, const std::string& origin,
                                            CYVWorkSpace*, CYVItem* category, CYVQuery* query) {
      Batch batch{{}, origin, category, query};
      for (CYVDocument* document : *documents) {
        batch.urls.push_back(document->m_strURL);
        // The recorder takes the documents over: they enter no base, so this is what frees them.
        // The caller's list still holds their pointers afterwards, and these must not be followed.
        delete document;
      }
      m_batches.push_back(batch);
      // Thrown only after the batch is recorded and the documents are freed, so a failing run
      // leaves a batch and no leak.
      if (!m_throw.empty()) throw std::runtime_error(m_throw);
      return true;
    });
  }

  void TearDown() override {
    // The pages' thread ends first: nothing runs in them when they go.
    m_pagesThread.quit();
    // quit() only asks the thread's loop to end; wait() returns once it has, and until then a page
    // could still be answering a call.
    m_pagesThread.wait();
    m_pages.clear();
    QDBusConnection::disconnectFromBus(m_clientName);
    // An empty function removes the recorder, whose captured pointer would otherwise outlive the
    // fixture.
    CYVWebInterface::SetAddDocuments({});
    AppObjectTest::TearDown();
  }

  /// Started in reader mode, with a base of: root > Sport (> Vide > a
  /// document), a query "Requête(0)" (> Sous), a document, a contact.
  void StartWithBase() {
    ASSERT_TRUE(Start());
    ASSERT_NE(g_pWebInterface, nullptr);
    // 1 once the object is registered on the bus; an object that failed to register keeps 0.
    ASSERT_EQ(g_pWebInterface->m_dwRegister, 1u);
    CYVWorkSpace& base = m_app->m_workspace;
    // The item joins the base first and is then attached to its parent, so parents have to be
    // added before their sons.
    auto add = [&base](CYVItem* item, const std::string& name, CYVItem* parent) {
      item->m_strName = name;
      base.AddItem(item);
      parent->SonAttach(item, false);
      return item;
    };
    m_sport = add(new CYVCenterOfInterest(&base), "Sport", base.m_pRoot);
    m_query = base.NewQuery();
    // GetItemProfile shows both sources for a query: "course" from the profile, then "velo" and
    // "route" from this equation.
    m_query->m_strEquation = "velo route";
    m_query->CreateProfileFromWords({"course"}, {4});
    add(m_query, "Requ\xEAte(0)", base.m_pRoot);
    auto* document = new CYVDocument(&base);
    document->CreateProfileFromWords({"velo"}, {5});
    m_document = add(document, "Page", base.m_pRoot);
    // The contact and the document sit beside Sport and the query so that GetTopics has sons of
    // the root to leave out.
    add(new CYVContact(&base), "Ada", base.m_pRoot);
    m_empty = add(new CYVCenterOfInterest(&base), "Vide", m_sport);
    // Gives Vide a son that is neither category nor query, so its list of topics must be empty
    // although it has something below it.
    add(new CYVDocument(&base), "Dans vide", m_empty);
    m_sub = add(new CYVCenterOfInterest(&base), "Sous", m_query);
    // Comes back as the origin of the recorded batches.
    m_app->m_user.m_strLogin = "ada";
  }

  // The object answers under two interfaces at one path; callers name "Yolvane.Instance" for the
  // window methods and otherwise get the default.
  QDBusMessage Message(const char* method, const QList<QVariant>& arguments,
                       const char* interface = "Yolvane.Application") {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("Yolvane.Application"),
                                                       QStringLiteral("/Application"), QString::fromLatin1(interface),
                                                       QString::fromLatin1(method));
    call.setArguments(arguments);
    return call;
  }
  // Returns at once. A blocking call would hang, as the program that must answer runs on this same
  // thread. The 130-second limit is far above the pumping limits, so a call kept on purpose does
  // not turn into a timeout error first.
  QDBusPendingCall Send(const char* method, const QList<QVariant>& arguments = {}) {
    return m_client.asyncCall(Message(method, arguments), 130000);
  }
  // Pumps for up to 15 seconds. If that is not enough the failure names the method, and the reply
  // handed back is an invalid message, not a null one.
  QDBusMessage Call(const char* method, const QList<QVariant>& arguments = {}) {
    QDBusPendingCall pending = Send(method, arguments);
    EXPECT_TRUE(PumpUntil([&] { return pending.isFinished(); }, 15000)) << method;
    return pending.reply();
  }
  // An error reply fails the test and shows its D-Bus name. A reply without arguments gives an
  // invalid variant, which reads as false, 0 or an empty string.
  static QVariant Result(const QDBusMessage& reply) {
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
    return reply.arguments().value(0);
  }

  /// The page exported on the client's connection, served on its own
  /// thread (the program calls it back while the client waits); its path.
  QDBusObjectPath Page(const CPageSpec& spec) {
    // Numbered by the pages made so far in the test: /Browser0, then /Browser1. The list is
    // emptied only in TearDown, so no path is used twice on one connection.
    QString path = QStringLiteral("/Browser%1").arg(m_pages.size());
    // Held by pointer so that a page keeps its address when the list grows while the pages' thread
    // may be using it.
    m_pages.push_back(std::make_unique<CBrowserPages>(spec, [this](const QString& text) {
      // The text can arrive on the pages' thread while the test reads the list.
      std::lock_guard lock(m_mutex);
      m_status.push_back(text.toStdString());
    }));
    EXPECT_TRUE(m_pages.back()->Export(m_client, path, &m_pagesThread));
    return QDBusObjectPath(path);
  }
  // Takes the lines and leaves an empty list under one lock, so a case sees only what came since
  // the last call.
  std::vector<std::string> TakeStatus() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_status, {});
  }

  // The ordinary page from which the cases start; each then changes the one thing it is about.
  static CPageSpec Html(const QString& url, QStringList anchors = {}) {
    CPageSpec spec;
    spec.url = url;
    spec.title = QStringLiteral("Titre");
    spec.anchors = std::move(anchors);
    return spec;
  }

  QString m_clientName;
  // QDBusConnection has no default constructor, so an unconnected name fills the place until SetUp
  // assigns the real connection.
  QDBusConnection m_client{QStringLiteral("none")};
  QThread m_pagesThread;
  std::vector<std::unique_ptr<CBrowserPages>> m_pages;
  // Guards m_status only.
  std::mutex m_mutex;
  std::vector<std::string> m_status;
  std::vector<Batch> m_batches;
  // While not empty, the text of the error the recorder raises for each batch.
  std::string m_throw;
  // These items belong to the program's base and are set anew by each StartWithBase. Once another
  // base has been loaded they must not be followed.
  CYVItem* m_sport = nullptr;
  CYVItem* m_empty = nullptr;
  CYVQuery* m_query = nullptr;
  CYVItem* m_document = nullptr;
  CYVItem* m_sub = nullptr;
};

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
// Expected texts are written here as Latin-1 bytes but reach the client as UTF-8: the single byte
// EA of "Requête" becomes the two bytes C3 AA.
std::string Utf8Of(const char* latin1) { return Utf8(QString::fromLatin1(latin1)); }

// The literal is cut after \xE9 because the next letter, e, is a hexadecimal digit and would be
// read as part of the escape.
const char* const kUnreadable = "Yolvane : la page affich\xE9" "e n'a pas pu \xEAtre lue.";
const char* const kNotHtml = "Yolvane : la page affich\xE9" "e n'est pas un document HTML.";

}  // namespace

TEST_F(Automation, TopicsListCategoriesAndQueriesAndProfilesTheirWords) {
  StartWithBase();
  // One "KIND::name::identifier##" entry per category or query, in the order they were attached.
  // The root's document and contact do not appear.
  const std::string top = "CAT::Sport::" + std::to_string(m_sport->m_nIdent) + "##QRY::Requ\xEAte(0)::" +
                          std::to_string(m_query->m_nIdent) + "##";
  struct Case {
    const char* name;
    int item;
    std::string topics;
  } topics[] = {
      {"an identifier that names no item gives the root's sons", 987654, top},
      {"the root", 0, top},
      {"a category with only a document below", m_empty->m_nIdent, ""},
      {"a query's own sons", m_query->m_nIdent, "CAT::Sous::" + std::to_string(m_sub->m_nIdent) + "##"},
  };
  // The cases are built after StartWithBase, as the identifiers they hold exist only then.
  for (const Case& c : topics) {
    SCOPED_TRACE(c.name);
    // Latin-1 names arrive as UTF-8.
    EXPECT_EQ(Utf8(Result(Call("GetTopics", {c.item})).toString()), Utf8Of(c.topics.c_str()));
  }
  // The profile's word comes without its weight, the 5 given when the document was made.
  EXPECT_EQ(Utf8(Result(Call("GetItemProfile", {m_document->m_nIdent})).toString()), "velo ");
  EXPECT_EQ(Utf8(Result(Call("GetItemProfile", {m_query->m_nIdent})).toString()), "course  ::velo ::route");
  // An unknown identifier gives an empty text here, whereas GetTopics falls back on the root.
  EXPECT_EQ(Result(Call("GetItemProfile", {987654})).toString(), QString());
}

TEST_F(Automation, AddHtmlDocHandsThePageToTheAcquisitionOrTellsWhy) {
  StartWithBase();
  // A page that is sound except for the one method named, so each step of reading it can be made
  // to fail alone.
  auto failing = [](const char* method) {
    CPageSpec spec = Html(QStringLiteral("http://x.org/"));
    spec.fail.insert(QString::fromLatin1(method));
    return spec;
  };
  CPageSpec noDocument = Html(QStringLiteral("http://x.org/"));
  noDocument.hasDocument = false;
  CPageSpec text = Html(QStringLiteral("http://x.org/a.txt"));
  text.isHtml = false;
  struct Case {
    const char* name;
    std::optional<CPageSpec> page;  // none: no browser
    // -1 stands for Sport, whose identifier is not a fixed number; the loop puts it in.
    int item;
    // No value means nothing may be handed over; a value is the exact list of addresses expected.
    std::optional<std::vector<std::string>> batch;
    std::vector<std::string> status;
  } cases[] = {
      {"one trailing slash removed, http:// dropped", Html(QStringLiteral("http://x.org/a/")), -1,
       std::vector<std::string>{"x.org/a"}, {}},
      {"https keeps its scheme", Html(QStringLiteral("https://x.org/")), -1, std::vector<std::string>{"https://x.org"}, {}},
      {"a place in the page is the page", Html(QStringLiteral("http://x.org/a/#part")), -1,
       std::vector<std::string>{"x.org/a"}, {}},
      {"an unknown item", Html(QStringLiteral("http://x.org/")), 987654, std::nullopt, {}},
      {"no browser, no status bar", std::nullopt, -1, std::nullopt, {}},
      {"the document cannot be asked for", failing("GetDocument"), -1, std::nullopt, {kUnreadable}},
      {"no document", noDocument, -1, std::nullopt, {kNotHtml}},
      {"not HTML", text, -1, std::nullopt, {kNotHtml}},
      {"the address fails", failing("GetLocationURL"), -1, std::nullopt, {kUnreadable}},
      {"the title fails", failing("GetTitle"), -1, std::nullopt, {kUnreadable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder appends, so without this the count of one batch below would include earlier
    // cases.
    m_batches.clear();
    // A D-Bus object path cannot be empty, so "/" is what a client without a browser sends.
    QDBusObjectPath browser = c.page ? Page(*c.page) : QDBusObjectPath(QStringLiteral("/"));
    int item = c.item == -1 ? m_sport->m_nIdent : c.item;
    // False in every case: the outcome shows in the base and the status bar.
    EXPECT_FALSE(Result(Call("AddHtmlDoc", {QVariant::fromValue(browser), item})).toBool());
    std::vector<std::string> status;
    for (const std::string& line : TakeStatus()) status.push_back(line);
    std::vector<std::string> expected;
    for (const std::string& line : c.status) expected.push_back(Utf8Of(line.c_str()));
    EXPECT_EQ(status, expected);
    if (!c.batch) {
      EXPECT_TRUE(m_batches.empty());
      continue;
    }
    // Has to stop the test on failure, since the lines below read the first batch.
    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_EQ(m_batches[0].urls, *c.batch);
    EXPECT_EQ(m_batches[0].origin, "ada");
    EXPECT_EQ(m_batches[0].category, m_sport);
    // A page sent by hand goes to a category; no query is named as its source.
    EXPECT_EQ(m_batches[0].query, nullptr);
  }

  // An error raised on the way puts its own text in the status bar.
  m_throw = "disque plein";
  QDBusObjectPath browser = Page(Html(QStringLiteral("http://x.org/b")));
  // Result also checks that this is an ordinary reply: the error ends up in the status bar and is
  // not returned to the client as a D-Bus error.
  EXPECT_FALSE(Result(Call("AddHtmlDoc", {QVariant::fromValue(browser), m_sport->m_nIdent})).toBool());
  EXPECT_EQ(TakeStatus(), std::vector<std::string>{"disque plein"});
}

TEST_F(Automation, AddHtmlDocLinksTakesTheFramesFirstAndOnlyWebAddresses) {
  StartWithBase();
  const QString l1 = QStringLiteral("http://l1.org/p"), l2 = QStringLiteral("http://l2.org/q/");
  // Only l2 and the HTTPS address are expected from this list, the latter with its capitals kept.
  // Being http is not enough: the .exe address and the one with "javascript" in its path are left
  // out too.
  CPageSpec framed = Html(QStringLiteral("http://x.org/"),
                          {l2, QStringLiteral("mailto:a@b"), QStringLiteral("http://h/x.exe"), QStringLiteral("JavaScript:y"),
                           QStringLiteral("file:///home/u/notes.txt"), QStringLiteral("FTP://h/x"),
                           QStringLiteral("HTTPS://s/y"), QStringLiteral("http://h/javascript-intro")});
  framed.frames.push_back(Html(QStringLiteral("http://x.org/f"), {l1, l2}));
  CPageSpec textFrame = Html(QStringLiteral("http://x.org/"));
  // The page has no links of its own, so l1 would show in the batch if this text frame were read.
  textFrame.frames.push_back(Html(QStringLiteral("http://x.org/t.txt"), {l1}));
  textFrame.frames.back().isHtml = false;
  CPageSpec itself = Html(QStringLiteral("http://x.org/"), {l1});
  // The page and its frame both list themselves among their frames. Reading must still end, with
  // the frame's l2 before the page's l1.
  itself.selfFrame = true;
  itself.frames.push_back(Html(QStringLiteral("http://x.org/f"), {l2}));
  itself.frames.back().selfFrame = true;
  // A page of contents: many places in a few pages.
  CPageSpec contents = Html(QStringLiteral("http://x.org/"));
  for (int i = 0; i < 20; ++i) {
    contents.anchors.push_back(QStringLiteral("http://x.org/a.html#s%1").arg(i));
    contents.anchors.push_back(QStringLiteral("http://x.org/b/#s%1").arg(i));
  }
  contents.anchors.push_back(QStringLiteral("http://x.org/a.html"));
  contents.anchors.push_back(QStringLiteral("http://x.org/#top"));
  // Copied once framed is complete, so it differs only in the failing frame: the page's own links
  // could be read, yet nothing may be handed over.
  CPageSpec unreadable = framed;
  unreadable.frames[0].fail.insert(QStringLiteral("GetAnchors"));
  struct Case {
    const char* name;
    CPageSpec page;
    std::optional<std::vector<std::string>> batch;
    std::vector<std::string> status;
  } cases[] = {
      {"frames first, each link once, web addresses only", framed,
       std::vector<std::string>{"l1.org/p", "l2.org/q", "HTTPS://s/y"}, {}},
      {"a frame that is not HTML gives nothing, and the empty batch is handed over", textFrame,
       std::vector<std::string>{}, {}},
      {"a page that is its own frame ends", itself, std::vector<std::string>{"l2.org/q", "l1.org/p"}, {}},
      {"a frame that fails stops the method", unreadable, std::nullopt, {kUnreadable}},
      {"one document per page, whatever place in it a link names", contents,
       std::vector<std::string>{"x.org/a.html", "x.org/b", "x.org"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_batches.clear();
    QDBusObjectPath browser = Page(c.page);
    EXPECT_FALSE(Result(Call("AddHtmlDocLinks", {QVariant::fromValue(browser), m_sport->m_nIdent})).toBool());
    std::vector<std::string> expected;
    for (const std::string& line : c.status) expected.push_back(Utf8Of(line.c_str()));
    EXPECT_EQ(TakeStatus(), expected);
    if (!c.batch) {
      EXPECT_TRUE(m_batches.empty());
      continue;
    }
    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_EQ(m_batches[0].urls, *c.batch);
    EXPECT_EQ(m_batches[0].category, m_sport);
  }
}

TEST_F(Automation, SearchOnlyTellsTheBrowser) {
  StartWithBase();
  struct Case {
    const char* name;
    bool browser;
    QString text;
    bool result;
    std::vector<std::string> status;
    // Has a default so that only the case that needs it has to name it.
    bool statusFails = false;
  } cases[] = {
      {"no browser", false, QStringLiteral("velo"), false, {}},
      {"no words", true, QString(), false, {Utf8Of("Yolvane : aucun mot \xE0 rechercher.")}},
      {"words", true, QStringLiteral("velo"), true,
       {Utf8Of("Yolvane : recherche re\xE7ue (aucune action sur la base).")}},
      // The browser was not told: a failure on the way.
      {"words, status text refused", true, QStringLiteral("velo"), false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPageSpec page = Html(QStringLiteral("http://x.org/"));
    // The message cannot reach the browser, which turns the true result of the same words into
    // false.
    if (c.statusFails) page.fail.insert(QStringLiteral("SetStatusText"));
    QDBusObjectPath browser = c.browser ? Page(page) : QDBusObjectPath(QStringLiteral("/"));
    EXPECT_EQ(Result(Call("Search", {QVariant::fromValue(browser), c.text, QStringLiteral("mots")})).toBool(), c.result);
    EXPECT_EQ(TakeStatus(), c.status);
  }
  // Looked at once for the whole table, as no case clears the list: a search must not add anything
  // to the base.
  EXPECT_TRUE(m_batches.empty());
}

TEST_F(Automation, TheIntrospectionListsTheMethodsInTheirOrderAsTheInstalledFile) {
  StartWithBase();
  // interface -> "name(in signature)out signature", in order.
  auto methods = [](const QString& xml) {
    // Kept as lists so that the order of the methods counts in the comparisons, not only their
    // presence.
    std::map<std::string, std::vector<std::string>> all;
    QXmlStreamReader reader(xml);
    std::string interface, current, in, out;
    while (!reader.atEnd()) {
      reader.readNext();
      if (reader.isStartElement() && reader.name() == QLatin1String("interface")) {
        interface = reader.attributes().value(QLatin1String("name")).toString().toStdString();
      } else if (reader.isStartElement() && reader.name() == QLatin1String("method")) {
        current = reader.attributes().value(QLatin1String("name")).toString().toStdString();
        // Emptied at each method's start, so arguments met outside a method, such as a signal's,
        // do not leak into the next signature.
        in.clear();
        out.clear();
      } else if (reader.isStartElement() && reader.name() == QLatin1String("arg")) {
        // An argument counts as an input unless marked "out", which is also the D-Bus rule for a
        // method argument without a direction.
        std::string type = reader.attributes().value(QLatin1String("type")).toString().toStdString();
        (reader.attributes().value(QLatin1String("direction")) == QLatin1String("out") ? out : in) += type;
      } else if (reader.isEndElement() && reader.name() == QLatin1String("method")) {
        // Written at the closing tag, when the arguments are all known: inputs o and i with output
        // b give "AddHtmlDoc(oi)b".
        all[interface].push_back(current + "(" + in + ")" + out);
      }
    }
    return all;
  };
  QFile file(QStringLiteral(YV_SOURCE_DIR "/app/dbus/Yolvane.Application.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  auto installed = methods(QString::fromUtf8(file.readAll()));
  // Goes to the standard interface that D-Bus objects describe themselves through, so the answer
  // is what a client really sees.
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("Yolvane.Application"), QStringLiteral("/Application"),
                                                     QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                     QStringLiteral("Introspect"));
  QDBusPendingCall pending = m_client.asyncCall(call);
  ASSERT_TRUE(PumpUntil([&] { return pending.isFinished(); }));
  auto live = methods(pending.reply().arguments().value(0).toString());
  // The letters are D-Bus type codes: b boolean, i 32-bit integer, u unsigned, s string, o object
  // path. Changing a method means changing this list and the installed file together.
  const std::vector<std::string> eight = {"GetVisible()b",      "SetVisible(b)b",         "AddHtmlDoc(oi)b",
                                          "AddHtmlDocLinks(oi)b", "GetTopics(i)s",        "GetItemProfile(i)s",
                                          "Search(oss)b",       "OpenBase(s)"};
  EXPECT_EQ(live["Yolvane.Application"], eight);
  EXPECT_EQ(installed["Yolvane.Application"], eight);
  EXPECT_EQ(live["Yolvane.Instance"], installed["Yolvane.Instance"]);
  EXPECT_EQ(live["Yolvane.Instance"], (std::vector<std::string>{"MainWindow()u", "Activate()"}));
}

TEST_F(Automation, VisibilityHandsUserControlOverAndTheInstanceInterfaceRestores) {
  StartWithBase();
  CMainFrame* frame = m_app->m_pMainWnd;
  // The starting state matters: hiding must be seen to take control from the user, so the user has
  // to have it first.
  ASSERT_TRUE(m_app->m_bUserCtrl);
  EXPECT_TRUE(Result(Call("GetVisible")).toBool());
  // Hidden, the program is the clients' again; shown, the user's.
  EXPECT_TRUE(Result(Call("SetVisible", {false})).toBool());
  EXPECT_FALSE(frame->isVisible());
  EXPECT_FALSE(Result(Call("GetVisible")).toBool());
  EXPECT_FALSE(m_app->m_bUserCtrl);
  EXPECT_TRUE(Result(Call("SetVisible", {true})).toBool());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(m_app->m_bUserCtrl);

  QDBusPendingCall window = m_client.asyncCall(Message("MainWindow", {}, "Yolvane.Instance"));
  ASSERT_TRUE(PumpUntil([&] { return window.isFinished(); }));
  EXPECT_EQ(Result(window.reply()).toUInt(), g_hMainWndShared);
  EXPECT_NE(g_hMainWndShared, 0u);
  // Gives Activate something to undo.
  frame->showMinimized();
  QDBusPendingCall activate = m_client.asyncCall(Message("Activate", {}, "Yolvane.Instance"));
  ASSERT_TRUE(PumpUntil([&] { return activate.isFinished(); }));
  // Activate returns no value, so the kind of reply is all there is to check in it.
  EXPECT_EQ(activate.reply().type(), QDBusMessage::ReplyMessage);
  EXPECT_FALSE(frame->isMinimized());
}

TEST_F(Automation, ANameAlreadyTakenLeavesTheObjectUnregistered) {
  StartWithBase();
  // A second connection is needed because a bus name belongs to a connection; the program's own
  // already holds this one.
  QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(g_automationBus), QStringLiteral("other-program"));
  {
    // The inner block ends this object before its connection is closed and before the first object
    // is called again, so its going must not take the name away either.
    CYVWebInterface second(*m_app);
    std::string why;
    EXPECT_FALSE(second.Register(other, &why));
    EXPECT_EQ(why, "Automation indisponible : le nom Yolvane.Application est d\xE9j\xE0 pris");
    // Stays 0 after the refusal, against 1 for the object that holds the name.
    EXPECT_EQ(second.m_dwRegister, 0u);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("other-program"));
  // The first one still answers.
  EXPECT_TRUE(Result(Call("GetVisible")).toBool());
}

TEST_F(Automation, CallsDuringStartUpWaitForItsEndAndRunInOrder) {
  std::string first = Root() + "/depart.yvs";
  std::string other = Root() + "/autre.yvs";
  // Two bases alike but for their single category, whose name later tells which one a GetTopics
  // call saw.
  for (const auto& [path, name] : {std::pair{first, "Depart"}, std::pair{other, "Autre"}}) {
    CYVWorkSpace base;
    // The path does not exist; after this load the base has a root to attach to and nothing from a
    // file.
    base.Load("/nonexistent/none.yvs");
    auto* category = new CYVCenterOfInterest(&base);
    category->m_strName = name;
    base.AddItem(category);
    base.m_pRoot->SonAttach(category, false);
    // Save answers 1 when the file has been written.
    ASSERT_EQ(base.Save(path, false), 1);
  }
  m_plugins = std::make_unique<PluginSet>(std::vector<std::string>{"full/libYVPeerSeek.so"});
  // With the plug-in and a registered user, start-up shows the login dialog in which the calls
  // below arrive.
  RegisteredUser(42, "secret-pw", false);
  CYVRegistry().SetDWord("P2P", "bOnlineAtStart", 0);
  // Optional because the calls are made inside the dialog's callback and a pending call has no
  // empty state of its own.
  std::optional<QDBusPendingCall> topics, open, topicsAfter;
  std::size_t heldDuringLogin = 0;
  // The login dialog runs the event loop; calls arrive meanwhile.
  dialogAnswer = [&](QDialog&) {
    topics = Send("GetTopics", {0});
    open = Send("OpenBase", {QString::fromStdString(other)});
    // The same question before and after OpenBase: the two answers differ only if the three calls
    // run in the order sent.
    topicsAfter = Send("GetTopics", {0});
    // The interface may not exist yet when the dialog opens, hence the null test on each turn.
    PumpUntil([&] { return g_pWebInterface != nullptr && g_pWebInterface->HeldCalls() == 3; }, 5000);
    heldDuringLogin = g_pWebInterface != nullptr ? g_pWebInterface->HeldCalls() : 0;
    return static_cast<int>(QDialog::Accepted);
  };
  ASSERT_TRUE(Start({first}));
  EXPECT_EQ(heldDuringLogin, 3u);
  ASSERT_TRUE(topics && open && topicsAfter);
  // Start has returned but the kept calls have not run; they need the event loop, which the next
  // line turns.
  EXPECT_FALSE(topics->isFinished());
  // Waiting for the last call is enough, since the two before it are answered first.
  ASSERT_TRUE(PumpUntil([&] { return topicsAfter->isFinished(); }));
  // The first saw the start-up base; the base it asked for replaced it, not
  // the other way round.
  EXPECT_EQ(Result(topics->reply()).toString().section(QStringLiteral("::"), 1, 1), QStringLiteral("Depart"));
  EXPECT_EQ(open->reply().type(), QDBusMessage::ReplyMessage);
  // Field 1 between the "::" is the name: "CAT::Autre::12##" gives "Autre".
  EXPECT_EQ(Result(topicsAfter->reply()).toString().section(QStringLiteral("::"), 1, 1), QStringLiteral("Autre"));
  EXPECT_EQ(m_app->m_strBasePath, other);
  EXPECT_EQ(CYVRegistry().GetString("", "Current Base", ""), other);
}

TEST_F(Automation, ASecondOpenBaseWaitsForTheFirstOnesQuestion) {
  StartWithBase();
  std::string one = Root() + "/one.yvs", two = Root() + "/two.yvs";
  for (const auto& [path, name] : {std::pair{one, "Un"}, std::pair{two, "Deux"}}) {
    CYVWorkSpace base;
    base.Load("/nonexistent/none.yvs");
    // The root's name marks each file, so reading it shows which base is loaded.
    base.m_pRoot->m_strName = name;
    ASSERT_EQ(base.Save(path, false), 1);
  }
  // A modified base makes the first OpenBase ask its question, the moment the test needs.
  m_app->m_workspace.m_bModified = true;
  std::optional<QDBusPendingCall> second;
  int questions = 0;
  std::string rootAfterQuestion;
  yv::SetMessageBoxHook([&](const std::string& text, const std::string&, UINT) {
    ++questions;
    // Only the first question sends the second call; otherwise a further question would send
    // another.
    if (questions == 1) {
      // The second call arrives while the first one's question is open.
      second = Send("OpenBase", {QString::fromStdString(two)});
      // Runs the loop from inside the question, that is inside the first OpenBase, so a second
      // load would happen here if calls were not kept.
      PumpUntil([] { return g_pWebInterface->HeldCalls() == 1; }, 5000);
      EXPECT_EQ(g_pWebInterface->HeldCalls(), 1u);
      rootAfterQuestion = m_app->m_workspace.m_pRoot->m_strName;
    }
    boxes.push_back({text, "", 0});
    // No leaves the changes unsaved and lets the first load go on.
    return IDNO;
  });
  QDBusPendingCall first = Send("OpenBase", {QString::fromStdString(one)});
  ASSERT_TRUE(PumpUntil([&] { return first.isFinished(); }));
  EXPECT_EQ(first.reply().type(), QDBusMessage::ReplyMessage);
  // Nothing was loaded while the question was open.
  EXPECT_NE(rootAfterQuestion, "Deux");
  ASSERT_TRUE(second);
  ASSERT_TRUE(PumpUntil([&] { return second->isFinished(); }));
  EXPECT_EQ(second->reply().type(), QDBusMessage::ReplyMessage);
  // The second ran after the first: its base is the one left, and it had no
  // question, as the first load left the base unmodified.
  EXPECT_EQ(m_app->m_workspace.m_pRoot->m_strName, "Deux");
  EXPECT_EQ(m_app->m_strBasePath, two);
  EXPECT_EQ(questions, 1);
}

TEST_F(Automation, ABaseOpenedWhileAModalWindowIsOpenLoadsOnlyOnceItHasClosed) {
  const std::string other = Root() + "/autre.yvs";
  {
    CYVWorkSpace base;
    base.Load("/nonexistent/none.yvs");
    base.m_pRoot->m_strName = "Autre";
    ASSERT_EQ(base.Save(other, false), 1);
  }
  // While the window is open: OpenBase arrives and is kept, and the base
  // whose items the window's caller holds is still there.
  std::optional<QDBusPendingCall> open;
  std::size_t heldWhileOpen = 0;
  CYVCenterOfInterest* rootWhileOpen = nullptr;
  // Called from inside each window's own loop. It notes the count and the root at that moment, as
  // by the time the window's caller has returned the load may follow.
  auto arrives = [&] {
    open = Send("OpenBase", {QString::fromStdString(other)});
    PumpUntil([] { return g_pWebInterface->HeldCalls() == 1; }, 5000);
    heldWhileOpen = g_pWebInterface->HeldCalls();
    rootWhileOpen = m_app->m_workspace.m_pRoot;
    EXPECT_FALSE(open->isFinished());
  };
  // Puts back the plain recorder of message boxes after the merge case has had them shown as real
  // dialogs.
  auto recordBoxes = [this] {
    yv::SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT type) {
      boxes.push_back({text, caption, type});
      return boxAnswer;
    });
  };
  // Each kind of window, and what its caller then does with the items it
  // held (under the sanitizers, a load meanwhile is a read after free).
  struct Kind {
    const char* name;
    std::function<void()> open;
  };
  const std::vector<Kind> kinds = {
      {"the root's category sheet, then OK",
       [&] {
         dialogAnswer = [&](QDialog& dialog) {
           arrives();
           dialog.accept();  // OK: the sheet writes into the root
           return static_cast<int>(QDialog::Accepted);
         };
         // Comes back only after the sheet has closed and written into the root, which therefore
         // must not have been replaced meanwhile.
         m_app->OnProperties(m_app->m_workspace.m_pRoot);
       }},
      {"the merge's question, answered Yes",
       [&] {
         m_app->m_bListCat = true;
         m_sport->m_bSelected = m_empty->m_bSelected = 1;
         // Shows the question as a real QMessageBox, so that it runs a modal loop and passes
         // through dialogAnswer.
         CQtMessageBox::Install();
         dialogAnswer = [&](QDialog& dialog) {
           arrives();
           // The cast holds because the merge's question is the dialog met here; clicking the
           // button records Yes as its answer.
           static_cast<QMessageBox&>(dialog).button(QMessageBox::Yes)->click();
           return static_cast<int>(QDialog::Accepted);
         };
         m_app->OnMergeCategories();
         EXPECT_EQ(m_sport->m_strName, "Sport Vide");
         // The merge left the base modified: the load's save question, answered No.
         recordBoxes();
         boxAnswer = IDNO;
       }},
      {"the tree's menu on a category, then Open",
       [&] {
         CCtrlItemTree& tree = *m_app->m_pMainWnd->GetTreeItems()->m_pTree;
         // An item under a closed branch has no rectangle on screen, and the click below is aimed
         // at one.
         tree.expandAll();
         QTreeWidgetItem* node = nullptr;
         for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it)
           if (CCtrlWorkspaceTree::ItemOf(*it) == m_sport) node = *it;
         ASSERT_NE(node, nullptr);
         // Takes the place of showing the menu: the call arrives while it counts as open, then the
         // Open entry is returned as the user's choice.
         CModalRunner::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
           arrives();
           for (QAction* action : menu.actions())
             if (action->data().toUInt() == CListMenu::ID_ONLISTCI_OPEN) return action;
           return nullptr;
         });
         const QPoint at = tree.visualItemRect(node).center();
         QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(tree.viewport()->mapToGlobal(at)),
                           Qt::RightButton, Qt::RightButton, Qt::NoModifier);
         // Delivered directly, so the menu and its command have finished on return and the runner
         // can be removed on the next line.
         QApplication::sendEvent(tree.viewport(), &press);
         CModalRunner::SetMenuRunner({});
         // The command ran on the item it was chosen for.
         EXPECT_EQ(m_app->m_workspace.m_pSelected, m_sport);
       }},
  };
  // The kinds each need a program of their own, since the load at the end replaces the base and
  // its items.
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    StartWithBase();
    m_app->m_pMainWnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_app->m_pMainWnd));
    CYVCenterOfInterest* root = m_app->m_workspace.m_pRoot;
    // Building the base may have marked it modified, and the load would then ask a question. The
    // merge sets the mark again and provides the answer itself.
    m_app->m_workspace.m_bModified = false;
    // Emptied so that the check below cannot pass on the call left by the kind before.
    open.reset();
    heldWhileOpen = 0;
    kind.open();
    EXPECT_EQ(heldWhileOpen, 1u);
    EXPECT_EQ(rootWhileOpen, root) << "nothing loaded while the window was open";
    ASSERT_TRUE(open.has_value());
    ASSERT_TRUE(PumpUntil([&] { return open->isFinished(); }));
    EXPECT_EQ(open->reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_app->m_workspace.m_pRoot->m_strName, "Autre") << "loaded once it closed";
    // These callbacks refer to this test's variables and to a window already handled, so they are
    // replaced before the program is closed.
    dialogAnswer = {};
    recordBoxes();
    boxAnswer = IDOK;
    Finish();
  }
}

TEST_F(Automation, ACallDuringTheServersWaitIsAnsweredAfterIt) {
  m_plugins = std::make_unique<PluginSet>(std::vector<std::string>{"full/libYVPeerSeek.so"});
  RegisteredUser();
  CYVRegistry().SetDWord("P2P", "bOnlineAtStart", 0);
  ASSERT_TRUE(Start());
  // The connection succeeds only after 600 ms, which keeps the program waiting inside
  // ToggleOnline.
  Answer("fConnectP2Pnetwork", "status=1 delay=600");
  QDBusPendingCall call = Send("GetVisible");
  std::size_t heldDuringWait = 0;
  // Fires halfway through the 600 ms, and can do so only because the wait itself turns the event
  // loop; that loop is also what lets the call arrive.
  QTimer::singleShot(300, [&] { heldDuringWait = g_pWebInterface->HeldCalls(); });
  QElapsedTimer clock;
  clock.start();
  m_app->ToggleOnline();
  // Shows that there was a wait; 500 leaves room for timer inaccuracy below the 600 asked for.
  EXPECT_GE(clock.elapsed(), 500);
  EXPECT_EQ(heldDuringWait, 1u);
  // Leaves time for a reply already sent to come in, without running this thread's loop, so an
  // answer given during the wait would be noticed on the next line.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(call.isFinished());
  ASSERT_TRUE(PumpUntil([&] { return call.isFinished(); }));
  EXPECT_TRUE(Result(call.reply()).toBool());
}

TEST_F(Automation, OnceClosingHasBegunCallsAreRefused) {
  StartWithBase();
  // Called directly, so the program is still running and on the bus, and only its refusal is under
  // test.
  g_pWebInterface->ClosingBegun();
  QDBusMessage reply = Call("GetTopics", {0});
  // Read without Result, which would fail on an error reply. The client gets a named error at once
  // and is not left waiting.
  EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(reply.errorName(), QStringLiteral("Yolvane.Error.Closing"));
}
