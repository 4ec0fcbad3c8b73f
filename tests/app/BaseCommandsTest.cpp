// Opening a chosen base, loading one by path, and saving under a new name.
#include "app/CDlgLoadBase.h"
#include "app/CommandIds.h"
#include "core/CAddDocuments.h"
#include "tests/app/CommandSupport.h"
#include "tests/core/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <filesystem>
#include <fstream>

using namespace yvcmd;
using yvtest::CommandTest;
using yvtest::PaneLog;

namespace {

class BaseCommands : public CommandTest {
 protected:
  /// A base file whose root is named name, with a category and a contact.
  void WriteBase(const std::string& path, const std::string& name) {
    CYVWorkSpace base;
    base.Load("/nonexistent/none.yvs");
    base.m_pRoot->m_strName = name;
    auto* category = new CYVCenterOfInterest(&base);
    category->m_strName = "Cat-" + name;
    base.AddItem(category);
    base.m_pRoot->SonAttach(category, false);
    auto* contact = new CYVContact(&base);
    contact->m_strName = "Contact-" + name;
    contact->m_nUID = 7;
    base.AddItem(contact);
    base.m_pRoot->SonAttach(contact, false);
    ASSERT_EQ(base.Save(path, false), 1);
  }
  /// The chooser answers the path (empty: cancelled) and records its requests.
  void Choose(const std::string& path) {
    CFileChooser::SetChooser([this, path](const CFileChooser::Request& request, QString& chosen, QWidget*) {
      m_requests.push_back(request);
      if (path.empty()) return false;
      chosen = QString::fromStdString(path);
      return true;
    });
  }
  /// The load window runs its OK (the load) or is cancelled.
  void LoadWindowAnswers(bool ok) {
    OnDialog<CDlgLoadBase>([ok](CDlgLoadBase& window) {
      if (!ok) return static_cast<int>(QDialog::Rejected);
      window.accept();
      return static_cast<int>(QDialog::Accepted);
    });
  }
  std::string Title() { return Text(Frame().windowTitle()); }
  /// The fixture with no query running.
  void StartStopped() {
    StartFixture();
    m_running->m_nStatus = YVQUERY_STOPPED;
  }
  std::vector<CFileChooser::Request> m_requests;
};

}  // namespace

TEST_F(BaseCommands, OpenLoadsTheChosenBaseThroughTheLoadWindow) {
  StartStopped();
  const std::string other = Root() + "/other.yvs";
  WriteBase(other, "Autre");
  Choose(other);
  LoadWindowAnswers(true);
  m_app->OnCommand(ID_FILE_OPEN);
  ASSERT_EQ(m_requests.size(), 1u);
  EXPECT_FALSE(m_requests[0].bSave);
  EXPECT_TRUE(m_requests[0].filter.contains(QStringLiteral("*.yvb")));
  EXPECT_EQ(Base().m_pRoot->m_strName, "Autre");
  EXPECT_EQ(m_app->m_strBasePath, other);
  EXPECT_EQ(CYVRegistry().GetString("", "Current Base", ""), other);
  EXPECT_NE(Title().find(other), std::string::npos);
  EXPECT_EQ(Base().m_pSelected, Base().m_pRoot);
  // The views let go of the old base before the load; the map starts again after.
  const auto calls = PaneLog::Calls();
  auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  EXPECT_LT(at("ReleaseItems map"), at("InitMap"));
  EXPECT_LT(at("InitMap"), at("ComputeLayout"));
  EXPECT_LT(at("ComputeLayout"), static_cast<long>(calls.size()));
}

TEST_F(BaseCommands, OpenCancelledLoadsNothingButStartsTheMapAgain) {
  StartStopped();
  const std::string path = m_app->m_strBasePath;
  Base().m_pSelected = m_art;
  for (bool chooserCancelled : {true, false}) {
    Choose(chooserCancelled ? "" : Root() + "/never.yvs");
    LoadWindowAnswers(false);
    PaneLog::Calls().clear();
    m_app->OnFileOpen();
    EXPECT_EQ(Base().m_arCategories.size(), 4u) << chooserCancelled;
    EXPECT_EQ(m_app->m_strBasePath, path);
    EXPECT_EQ(PaneLog::With("InitMap").size(), 1u);
    EXPECT_EQ(PaneLog::With("ComputeLayout").size(), 1u);
    EXPECT_EQ(Base().m_pSelected, Base().m_pRoot);
  }
}

TEST_F(BaseCommands, OpenAsksToSaveAChangedBaseFirst) {
  StartStopped();
  m_app->m_strBasePath = Root() + "/current.yvs";
  Choose("");
  Base().m_bModified = true;
  boxAnswer = IDCANCEL;
  m_app->OnFileOpen();
  EXPECT_TRUE(m_requests.empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Enregistrer les modifications dans la base ?"});
  boxAnswer = IDYES;
  m_app->OnFileOpen();
  EXPECT_TRUE(std::filesystem::exists(Root() + "/current.yvs"));
  EXPECT_EQ(m_requests.size(), 1u);
}

TEST_F(BaseCommands, NoLoadWhileAQueryOrABatchRuns) {
  StartFixture();
  const std::string other = Root() + "/other.yvs";
  WriteBase(other, "Autre");
  Choose(other);
  LoadWindowAnswers(true);
  // A running query.
  m_app->OnFileOpen();
  EXPECT_FALSE(m_app->LoadBase(other));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Les requetes doivent etre stopp\xE9"
                                               "es",
                                               "Les requetes doivent etre stopp\xE9"
                                               "es"}));
  EXPECT_TRUE(m_requests.empty());
  m_running->m_nStatus = YVQUERY_STOPPED;

  // A batch: one box, nothing released, the base as it was.
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply slow;
  slow.contentType = "text/html";
  slow.body = "<html><body>lent</body></html>";
  slow.delay = std::chrono::milliseconds(1500);
  server.Serve("/slow.html", slow);
  auto* document = new CYVDocument(&Base());
  document->SetURL(server.Address("/slow.html").c_str());
  std::vector<CYVDocument*> documents{document};
  ASSERT_TRUE(CAddDocuments::GoAddDocuments(&documents, "test", &Base(), nullptr, nullptr));
  PaneLog::Calls().clear();
  m_app->OnFileOpen();
  EXPECT_FALSE(m_app->LoadBase(other));
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(PaneLog::With("ReleaseItems").empty());
  EXPECT_EQ(Sons(m_sport), (std::vector<std::string>{"D1", "Qrun"}));
  EXPECT_TRUE(yvtest::PumpUntil([this] { return Base().RunningWorkers() == 0; }));
}

TEST_F(BaseCommands, LoadBaseNamesTheBaseStartsTheMapAndAsksWhoIsOnline) {
  StartStopped();
  Fake<yvfake_SetOnline_t>("yvfake_SetOnline")(true);
  ASSERT_TRUE(yvtest::PumpUntil([this] { return Base().m_bOnline.load(); }));
  const std::vector<std::uint32_t> present{7};
  Fake<yvfake_SetPresent_t>("yvfake_SetPresent")(&present);
  const std::string other = Root() + "/other.yvs";
  WriteBase(other, "Autre");
  PaneLog::Calls().clear();
  ASSERT_TRUE(m_app->LoadBase(other));
  EXPECT_EQ(CYVRegistry().GetString("", "Current Base", ""), other);
  EXPECT_NE(Title().find(other), std::string::npos);
  EXPECT_EQ(Base().m_pSelected, Base().m_pRoot);
  EXPECT_EQ(PaneLog::With("InitMap").size(), 1u);
  EXPECT_EQ(PaneLog::With("ReleaseItems map").size(), 1u);  // the views let go first
  ASSERT_EQ(Base().m_arContacts.size(), 1u);
  EXPECT_EQ(Base().m_arContacts[0]->m_bOnline, 1);
  Fake<yvfake_SetOnline_t>("yvfake_SetOnline")(false);
  ASSERT_TRUE(yvtest::PumpUntil([this] { return !Base().m_bOnline.load(); }));
}

TEST_F(BaseCommands, ALoadThatReadsNothingLeavesTheOpenBaseInTheWindow) {
  StartStopped();
  const std::string real = Root() + "/real.yvs";
  WriteBase(real, "Vraie");
  ASSERT_TRUE(m_app->LoadBase(real));
  auto write = [](const std::string& path, const std::string& bytes) { std::ofstream(path) << bytes; };
  write(Root() + "/junk.yvs", "ceci n'est pas une base");
  write(Root() + "/notes.txt", "des notes");
  write(Root() + "/saved.yvs", "abime");
  WriteBase(Root() + "/saved.yvb", "Secours");
  struct Case {
    const char* file;
    int boxes;         // "Base corrompue", "Backup corrompu"; "n'est pas une base"
    bool current;      // the file becomes the current base
    const char* root;  // the root of the base then in memory
  } cases[] = {
      {"junk.yvs", 2, false, "Vraie"},
      {"notes.txt", 1, false, "Vraie"},
      {"saved.yvs", 1, true, "Secours"},  // read from its backup
      {"new.yvs", 0, true, "Nouvelle base de connaissance"},  // no file yet: the first save writes it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(m_app->LoadBase(real));
    Base().m_bModified = false;
    Boxes();
    const std::string path = Root() + "/" + c.file;
    EXPECT_EQ(m_app->LoadBase(path), c.current);
    EXPECT_EQ(Boxes().size(), static_cast<std::size_t>(c.boxes));
    EXPECT_EQ(Base().m_pRoot->m_strName, c.root);
    EXPECT_EQ(CYVRegistry().GetString("", "Current Base", ""), c.current ? path : real);
    EXPECT_EQ(m_app->m_strBasePath, c.current ? path : real);
    EXPECT_NE(Title().find(c.current ? path : real), std::string::npos) << Title();
    // The tree is filled again from the root of the base in memory.
    const std::vector<std::string> calls = PaneLog::Calls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(),
                                   [](const std::string& call) { return call.rfind("InsertItems ", 0) == 0; });
    ASSERT_NE(last, calls.rend());
    EXPECT_EQ(*last, "InsertItems " + PaneLog::Name(Base().m_pRoot) + " clear");
  }
  // File > Ouvrir takes the same road, through the load window.
  ASSERT_TRUE(m_app->LoadBase(real));
  Base().m_bModified = false;
  Boxes();
  Choose(Root() + "/notes.txt");
  LoadWindowAnswers(true);
  m_app->OnCommand(ID_FILE_OPEN);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Base().m_pRoot->m_strName, "Vraie");
  EXPECT_EQ(m_app->m_strBasePath, real);
  EXPECT_NE(Title().find(real), std::string::npos) << Title();
  // The file that was no base is left as it was.
  std::ifstream notes(Root() + "/notes.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "des notes");
}

TEST_F(BaseCommands, SaveAsWritesABaseOrAReaderExportByTheNamesExtension) {
  StartStopped();
  struct Case {
    const char* file;  // "" : cancelled
    bool answer;
    bool written;
    bool current;
  };
  const std::vector<Case> cases = {
      {"a.yvs", true, true, true},    {"b.YVS", true, true, true}, {"c.yvr", false, true, false},
      {"d.txt", false, false, false}, {"", false, false, false},
  };
  for (const Case& c : cases) {
    const std::string before = m_app->m_strBasePath;
    const std::string path = *c.file != '\0' ? Root() + "/" + c.file : "";
    Choose(path);
    Boxes();
    EXPECT_EQ(m_app->SaveBase(""), c.answer) << c.file;
    EXPECT_EQ(!path.empty() && std::filesystem::exists(path), c.written) << c.file;
    EXPECT_EQ(m_app->m_strBasePath, c.current ? path : before) << c.file;
    if (c.current) {
      EXPECT_EQ(CYVRegistry().GetString("", "Current Base", ""), path);
      EXPECT_NE(Title().find(path), std::string::npos);
    }
    if (std::string(c.file) == "d.txt") EXPECT_EQ(Boxes().size(), 1u);
  }
  // The dialog's form: a save, suffix "yvs", the two filters, in BasesYV.
  const CFileChooser::Request& request = m_requests.back();
  EXPECT_TRUE(request.bSave);
  EXPECT_EQ(request.defaultSuffix, QStringLiteral("yvs"));
  EXPECT_EQ(request.filter, QStringLiteral("YV Base (*.yvs);;YV Reader Base (*.yvr)"));
  EXPECT_EQ(request.folder,
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/BasesYV"));
  // Only when no query runs.
  m_requests.clear();
  m_running = Base().m_arQueries.front();
  m_running->m_nStatus = YVQUERY_RUNNING;
  EXPECT_FALSE(m_app->OnFileSaveAs());
  EXPECT_TRUE(m_requests.empty());
}

TEST_F(BaseCommands, EachShortcutFollowsItsEntrysRuleAtThePress) {
  StartStopped();
  Frame().show();
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  const std::string path = Root() + "/raccourci.yvs";
  auto press = [this](Qt::Key key) { QTest::keyClick(&Frame(), key, Qt::ControlModifier); };
  // The entries last shown with no path (Save disabled); then the base gets
  // one, its menu never opened again: Ctrl+S saves.
  m_app->m_strBasePath.clear();
  Frame().UpdateCommandUI();
  m_app->m_strBasePath = path;
  press(Qt::Key_S);
  EXPECT_TRUE(std::filesystem::exists(path));
  // The other way round: last shown enabled, then the path goes: nothing is
  // saved and no file is asked for.
  std::filesystem::remove(path);
  Frame().UpdateCommandUI();
  m_app->m_strBasePath.clear();
  Choose(Root() + "/ailleurs.yvs");
  press(Qt::Key_S);
  EXPECT_TRUE(m_requests.empty());
  EXPECT_FALSE(std::filesystem::exists(Root() + "/ailleurs.yvs"));
  // Open has no rule: asked for in any state.
  Choose("");
  press(Qt::Key_O);
  EXPECT_EQ(m_requests.size(), 1u);
}
