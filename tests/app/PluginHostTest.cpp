// The plug-in wrappers: binding from the plug-in folder, the stubs of an
// absent plug-in, YVPageSeek's data file.
#include "app/CDbSeekPlugin.h"
#include "app/CHubSeekPlugin.h"
#include "app/CLocalSeekPlugin.h"
#include "app/CLogbookPlugin.h"
#include "app/CMultiSeekPlugin.h"
#include "app/CPageSeekPlugin.h"
#include "app/CPeerSeekPlugin.h"
#include "core/CYVWorkSpace.h"
#include "tests/app/PluginSet.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <string>

using yvtest::PluginSet;

namespace {

/// Calls an entry point with every argument zero or null.
template <class... Args>
bool CallWithDefaults(bool (*entry)(Args...)) {
  return entry(Args{}...);
}

/// The wrapper's entry points still holding their stubs, and how many there are.
template <class W>
std::pair<int, int> StubCount(W& wrapper) {
  int stubs = 0, total = 0;
  wrapper.ForEachEntry([&](const char*, auto& member) {
    ++total;
    if (member == PluginStub<std::remove_reference_t<decltype(member)>>) ++stubs;
  });
  return {stubs, total};
}


/// Loads a wrapper of type W with no arguments, or YVPageSeek with its own.
template <class W>
bool LoadWrapper(W& wrapper) {
  if constexpr (std::is_same_v<W, CPageSeekPlugin>) {
    static CYVWorkSpace base;
    return wrapper.Load("/usr", &base);
  } else {
    return wrapper.Load();
  }
}

template <class W>
void CheckBinding(const char* library, int entries) {
  SCOPED_TRACE(library);
  std::string file = std::string("lib") + library + ".so";
  {
    // Every name present.
    PluginSet set({"full/" + file});
    W wrapper;
    EXPECT_EQ(StubCount(wrapper), std::make_pair(entries, entries));
    ASSERT_TRUE(LoadWrapper(wrapper));
    EXPECT_NE(wrapper.m_hModule, nullptr);
    EXPECT_EQ(StubCount(wrapper), std::make_pair(0, entries));
    EXPECT_TRUE(yvtest::IsMapped(set.Folder() + "/" + file));
  }
  {
    // One name missing: the library is given back and every call answers
    // false without reaching it.
    PluginSet set({"missing/" + file});
    W wrapper;
    EXPECT_FALSE(LoadWrapper(wrapper));
    EXPECT_EQ(wrapper.m_hModule, nullptr);
    EXPECT_FALSE(yvtest::IsMapped(set.Folder() + "/" + file));
    EXPECT_EQ(StubCount(wrapper), std::make_pair(entries, entries));
    std::size_t lines = set.Log().size();
    wrapper.ForEachEntry([&](const char* name, auto& member) { EXPECT_FALSE(CallWithDefaults(member)) << name; });
    EXPECT_EQ(set.Log().size(), lines);
  }
  {
    // No file.
    PluginSet set;
    W wrapper;
    EXPECT_FALSE(LoadWrapper(wrapper));
    EXPECT_EQ(wrapper.m_hModule, nullptr);
    EXPECT_EQ(StubCount(wrapper), std::make_pair(entries, entries));
  }
}

}  // namespace

TEST(PluginHost, EachWrapperBindsAllItsNamesOrNone) {
  CheckBinding<CPeerSeekPlugin>("YVPeerSeek", 27);
  CheckBinding<CMultiSeekPlugin>("YVMultiSeek", 9);
  CheckBinding<CHubSeekPlugin>("YVHubSeek", 9);
  CheckBinding<CLogbookPlugin>("YVLogbook", 4);
  CheckBinding<CDbSeekPlugin>("YVDbSeek", 8);
  CheckBinding<CPageSeekPlugin>("YVPageSeek", 9);
  CheckBinding<CLocalSeekPlugin>("YVLocalSeek", 7);
}

TEST(PluginHost, EntryPointsAreBoundInTheContractsOrder) {
  auto names = [](auto& wrapper) {
    std::vector<std::string> list;
    wrapper.ForEachEntry([&](const char* name, auto&) { list.emplace_back(name); });
    return list;
  };
  auto contract = [](const auto& table) { return std::vector<std::string>(std::begin(table), std::end(table)); };
  CPeerSeekPlugin peer;
  CMultiSeekPlugin multi;
  CHubSeekPlugin hub;
  CLogbookPlugin logbook;
  CDbSeekPlugin db;
  CPageSeekPlugin page;
  CLocalSeekPlugin local;
  EXPECT_EQ(names(peer), contract(YVPeerSeek::kEntryPoints));
  EXPECT_EQ(names(multi), contract(YVMultiSeek::kEntryPoints));
  EXPECT_EQ(names(hub), contract(YVHubSeek::kEntryPoints));
  EXPECT_EQ(names(logbook), contract(YVLogbook::kEntryPoints));
  EXPECT_EQ(names(db), contract(YVDbSeek::kEntryPoints));
  EXPECT_EQ(names(page), contract(YVPageSeek::kEntryPoints));
  EXPECT_EQ(names(local), contract(YVLocalSeek::kEntryPoints));
}

TEST(PluginHost, PageSeekGetsTheTreeOfItsDataFileOrNull) {
  struct Case {
    const char* content;  // null: no file
    const char* expected;
  } cases[] = {
      {"<category name=Sites><link name=Home>www.a.org/index.html</link>"
       "<category name=News><link name=Daily>www.b.org</link></category></category>",
       "YVPageSeek fSetCIAdd(Sites,Home,News,Daily)"},
      {nullptr, "YVPageSeek fSetCIAdd(null)"},
      {"not a tree at all", "YVPageSeek fSetCIAdd(null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    PluginSet set({"full/libYVPageSeek.so"});
    if (c.content != nullptr) set.Write("YVPageSeek.dat.txt", c.content);
    CYVWorkSpace base;
    {
      CPageSeekPlugin wrapper;
      EXPECT_TRUE(wrapper.Load("/usr", &base));
      EXPECT_EQ(set.Log("YVPageSeek fSetCIAdd"), std::vector<std::string>{c.expected});
    }
    // The plug-in frees the tree when it is unloaded (the leak check
    // watches), and the base never held it.
    EXPECT_EQ(set.Log().back(), "YVPageSeek unload");
    EXPECT_EQ(base.m_arItems.size(), 0u);
  }
}

TEST(PluginHost, FolderIsTheVariableOrTheInstallOrTheProgramFolder) {
  {
    PluginSet set;
    EXPECT_EQ(CPluginLibrary::PluginFolder(), set.Folder());
    setenv("YV_PLUGIN_DIR", (set.Folder() + "/").c_str(), 1);
    EXPECT_EQ(CPluginLibrary::PluginFolder(), set.Folder());
    setenv("YV_PLUGIN_DIR", set.Folder().c_str(), 1);  // the set's own again, which it unsets
  }
  // The test program lies in the build's bin folder, which has no
  // ../lib/yolvane beside it.
  EXPECT_EQ(CPluginLibrary::PluginFolder(), std::filesystem::path(YV_TEST_BIN_DIR).lexically_normal().string());
}

// Run only by the next test, in a child process whose library path holds
// every fake, with an empty plug-in folder.
TEST(PluginHost, DISABLED_ChildLoadsNothingOutsideThePluginFolder) {  CPeerSeekPlugin peer;
  CMultiSeekPlugin multi;
  CLogbookPlugin logbook;
  EXPECT_FALSE(peer.Load());
  EXPECT_FALSE(multi.Load());
  EXPECT_FALSE(logbook.Load());
}

TEST(PluginHost, LibraryPathIsNeverSearched) {
  PluginSet set;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LD_LIBRARY_PATH", QString::fromLocal8Bit(YV_FAKES_DIR) + "/full");
  QProcess child;
  child.setProcessEnvironment(env);
  child.start(QString::fromLocal8Bit(YV_TEST_BIN_DIR) + "/app_plugin_tests",
              {"--gtest_also_run_disabled_tests",
               "--gtest_filter=PluginHost.DISABLED_ChildLoadsNothingOutsideThePluginFolder"});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
  EXPECT_TRUE(child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));
  EXPECT_TRUE(set.Log().empty());  // no fake was even loaded
}
