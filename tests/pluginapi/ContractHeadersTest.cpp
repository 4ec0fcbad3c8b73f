// The contract headers stand alone (no Qt, no plug-in header) and keep the
// shapes both sides rely on.
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerItemMessage.h"
#include "pluginapi/CPeerOnlineMessage.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "pluginapi/CPeerPushMessage.h"
#include "pluginapi/PluginEntryPoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

// Plain records: no base class, no virtual function, freed by either side.
static_assert(!std::is_polymorphic_v<CPeerChatMessage> && !std::is_polymorphic_v<CPeerOnlineMessage> &&
              !std::is_polymorphic_v<CPeerPushMessage> && !std::is_polymorphic_v<CPeerItemMessage> &&
              !std::is_polymorphic_v<CPeerPublicMessage2>);
// Checked when compiling: another width or signedness here would change the record's layout, so
// the test program would not build.
static_assert(std::is_same_v<decltype(CPeerItemMessage::m_nItemRef), std::uint32_t>);
// The whole pointer type is compared, so a changed result, parameter type or parameter count stops
// the build.
static_assert(std::is_same_v<YVPeerSeek::fGetItem_t,
                             bool (*)(yv::WindowId, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>);
static_assert(std::is_same_v<YVHubSeek::fNewDialog_t, YVMultiSeek::fNewDialog_t>);

// The numbers are written out, so renumbering a constant in its header fails here.
TEST(ContractHeaders, KindConstantsKeepTheirValues) {
  EXPECT_EQ(YVMSG_PUSH_CI, 22);
  EXPECT_EQ(YVMSG_ITEM_INFO, 42);
  EXPECT_EQ(YVMSG_ITEM_INFO2, 46);
  EXPECT_EQ(YVMSG_PUBLIC_CI2, 53);
  EXPECT_EQ(YVMSG_CHAT, 62);
  EXPECT_EQ(YVMSG_ONLINE, 63);
}

// For each list the length, the first name and the last name are checked; a swap in the middle
// would pass.
TEST(ContractHeaders, BindingOrders) {
  struct {
    const char* const* names;
    std::size_t count;
    const char* first;
    const char* last;
  } table[] = {
      {YVPeerSeek::kEntryPoints, std::size(YVPeerSeek::kEntryPoints), "fNewDialog", "fSetProxyParams"},
      {YVMultiSeek::kEntryPoints, std::size(YVMultiSeek::kEntryPoints), "fNewDialog", "fDelParams"},
      {YVLogbook::kEntryPoints, std::size(YVLogbook::kEntryPoints), "fSetHMainWnd", "fWriteMessage"},
      {YVDbSeek::kEntryPoints, std::size(YVDbSeek::kEntryPoints), "fInitPlugins", "fDelParams"},
      {YVPageSeek::kEntryPoints, std::size(YVPageSeek::kEntryPoints), "fNewDialog", "fSetCIAdd"},
      {YVLocalSeek::kEntryPoints, std::size(YVLocalSeek::kEntryPoints), "fNewDialog", "fDelParams"},
  };
  // Matched to the table by index: 27 belongs to YVPeerSeek, 7 to YVLocalSeek. A new row needs its
  // count at the same place.
  std::size_t counts[] = {27, 9, 4, 8, 9, 7};
  for (std::size_t i = 0; i < std::size(table); ++i) {
    EXPECT_EQ(table[i].count, counts[i]);
    EXPECT_STREQ(table[i].names[0], table[i].first);
    EXPECT_STREQ(table[i].names[table[i].count - 1], table[i].last);
  }
  // Index 14 is the fifteenth of 27 names, a fixed point inside the longest list, so an insertion
  // before it shows even if the length stays the same.
  EXPECT_STREQ(YVPeerSeek::kEntryPoints[14], "fConnectP2Pnetwork");
  EXPECT_EQ(std::size(YVHubSeek::kEntryPoints), 9u);
}
static_assert(std::is_same_v<YVPageSeek::fGetParamsString_t, bool (*)(CYVQuery*, std::string*)>);
// Both names must stay one and the same type, so a change to either alone stops the build.
static_assert(std::is_same_v<YVPeerSeek::fDelParams_t, YVLocalSeek::fDelParams_t>);
