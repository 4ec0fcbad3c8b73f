/// @brief The interface through which a reachability probe reports its result.
#pragma once

#include "net/base/User.h"

namespace xnf::service {

class TestConnect;

/// Both are called on the probe's own thread.
class TestConnectListener {
 public:
  virtual void onTestSuccess(TestConnect* probe, const xnf::base::User& user) = 0;
  virtual void onTestFailure(TestConnect* probe, const xnf::base::User& user) = 0;

 protected:
  TestConnectListener() = default;
  TestConnectListener(const TestConnectListener&) = default;
  TestConnectListener& operator=(const TestConnectListener&) = default;
  ~TestConnectListener() = default;
};

}  // namespace xnf::service
