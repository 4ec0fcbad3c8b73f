// A query plug-in's object over the model's stream interfaces: its block
// written with CR LF line ends, its legacy record read little-endian with a
// short file reaching the caller, its element read by exact attribute names.
#include "core/CYVQuery.h"
#include "core/CYVQueryPlugin.h"
#include "core/CYVStringWriter.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/PeerSlot.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using yvtest::PeerSlot;

class FakeElement : public CYVXmlElement {
 public:
  FakeElement(std::string tag, std::map<std::string, std::string> attributes)
      : m_tag(std::move(tag)), m_attributes(std::move(attributes)) {}
  std::string GetTagName() const override { return m_tag; }
  bool GetAttribute(const char* name, std::string& value) const override {
    auto it = m_attributes.find(name);
    if (it == m_attributes.end()) return false;
    value = it->second;
    return true;
  }
  std::string GetText() const override { return std::string(); }
  void ForEachChild(const std::function<void(const CYVXmlElement&)>&) const override {}

 private:
  std::string m_tag;
  std::map<std::string, std::string> m_attributes;
};

}  // namespace

TEST(QueryPluginSlot, BlockIsWrittenWithCrLfLineEnds) {
  PeerSlot slot;
  slot.m_bQueries = 1;
  CYVStringWriter out;
  out.Write("<query>\n");
  slot.Save(out, nullptr);
  EXPECT_EQ(out.GetText(), "<query>\r\n<qpluginPP bctc=\"1\" bdoc=\"1\" bqry=\"1\"></qpluginPP>\r\n");
  EXPECT_FALSE(out.Failed());
}

TEST(QueryPluginSlot, LegacyRecordIsReadLittleEndianAndAShortFileReachesTheCaller) {
  const std::string v17("\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00", 16);
  PeerSlot slot;
  CYVMemoryReader reader(v17);
  slot.Load(reader, 17, nullptr);
  EXPECT_TRUE(slot.m_bActive);
  EXPECT_EQ(slot.m_bContacts, 0);
  EXPECT_EQ(slot.m_bQueries, 1);
  EXPECT_EQ(reader.GetRemaining(), 0u);

  CYVMemoryReader older(std::string_view(v17).substr(0, 4));
  PeerSlot old;
  old.Load(older, 16, nullptr);
  EXPECT_EQ(old.m_bContacts, 1);  // before version 17 only the active flag

  CYVMemoryReader cut(std::string_view(v17).substr(0, 10));
  EXPECT_THROW(PeerSlot().Load(cut, 17, nullptr), CYVFileError);

  const std::string bytes("\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F", 8);
  CYVMemoryReader numbers(bytes);
  EXPECT_EQ(numbers.ReadInt32(), -2);
  EXPECT_EQ(numbers.ReadFloat(), 1.5f);
}

TEST(QueryPluginSlot, ElementIsReadByExactAttributeNames) {
  PeerSlot slot;
  slot.LoadXML(FakeElement("QPluginPP", {{"bctc", "0"}, {"bdoc", " 12x"}, {"BQRY", "1"}}), nullptr);
  EXPECT_TRUE(slot.m_bActive);  // element names match without case
  EXPECT_EQ(slot.m_bContacts, 0);
  EXPECT_EQ(slot.m_bDocuments, 12);
  EXPECT_EQ(slot.m_bQueries, 0);  // attribute names match with case
  EXPECT_FALSE(FakeElement("qpluginPPx", {}).IsNamed("qpluginpp"));
}

TEST(QueryPluginSlot, QueryLeavesItsSlotsToThePlugins) {
  CYVWorkSpace base;
  auto* slot = new PeerSlot;
  {
    CYVQuery query(&base);
    query.m_pPluginPP = slot;
  }
  EXPECT_FALSE(slot->m_bActive);  // still alive: the plug-in frees it
  delete slot;
}
