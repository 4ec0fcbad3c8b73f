/*
 * Checks which exception classes a handler for a given base class catches, and which it lets
 * through. Each expectation throws one class from a lambda and asks caughtAs whether the handler
 * for the family took it.
 */
#include "net/base/Exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace base = xnf::base;
namespace framework = xnf::framework;
namespace service = xnf::service;

namespace {

// The family's handler stands before the catch-all, so true means that the thrown class is the
// family itself or derives from it.
template <class Family>
bool caughtAs(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const Family&) {
    return true;
  } catch (...) {
    return false;
  }
  // Reached only when raise returns without throwing.
  return false;
}

}  // namespace

// Callers catch by family: these are the families they rely on.
TEST(Exception, EachClassIsCaughtByItsFamily) {
  EXPECT_TRUE(caughtAs<base::ESocketConnection>([] { throw base::ESocketConnectionReset(); }));
  EXPECT_TRUE(caughtAs<base::ESocketConnection>([] { throw base::ESocketNullByteRecv(); }));
  EXPECT_TRUE(caughtAs<base::ESocketConnection>([] { throw base::ESocketDisconnection(); }));
  EXPECT_TRUE(caughtAs<base::ESocketNet>([] { throw base::ESocketNetReset(); }));
  // A network that is down is no connection error, so code that handles lost connections by this
  // family does not see it.
  EXPECT_FALSE(caughtAs<base::ESocketConnection>([] { throw base::ESocketNetDown(); }));
  EXPECT_FALSE(caughtAs<base::ESocketConnection>([] { throw base::ESocketShutDown(); }));
  EXPECT_TRUE(caughtAs<base::ESocket>([] { throw base::ESocketUDP(); }));
  EXPECT_TRUE(caughtAs<base::ESocket>([] { throw base::ESocketHTTPProxy(); }));
  EXPECT_FALSE(caughtAs<base::ESocket>([] { throw base::EPacket(); }));
  EXPECT_TRUE(caughtAs<base::ERouter>([] { throw base::ERouterRead(); }));
  EXPECT_TRUE(caughtAs<framework::EComponent>([] { throw framework::ENoRouter(); }));
  EXPECT_FALSE(caughtAs<framework::EComponent>([] { throw framework::EGroupData(); }));
  // Classes from different namespaces share one root, so a single handler for it covers them all.
  EXPECT_TRUE(caughtAs<base::Exception>([] { throw base::http::EParser(); }));
  EXPECT_TRUE(caughtAs<base::Exception>([] { throw service::EListUserData(); }));
  EXPECT_TRUE(caughtAs<base::Exception>([] { throw base::EShunt(); }));
}
