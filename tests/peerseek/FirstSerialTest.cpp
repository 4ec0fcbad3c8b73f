/// @brief The first peer message a freshly loaded plug-in writes carries the serial "00000000".
//
// A test program of its own: the counter is process-wide and starts when
// the plug-in is loaded, so no other test may write a header before.
#include <string>

#include <gtest/gtest.h>

#include "peerseek/CPeerSearchCore.h"

TEST(PeerSerial, TheFirstSerialAfterLoadIsEightZeros) {
  char header[19];
  ASSERT_TRUE(CPeerSearchCore::writeHeader(header, 0, 1, 0));
  EXPECT_EQ(std::string(header, 8), "00000000");
}
