/// @brief A central-server client listener that ignores every answer, for the nodes of the peer tests.
#pragma once

#include <cstdint>

#include "net/base/String.h"
#include "peerseek/CYVClientListener.h"

namespace peertest {

class QuietClientListener : public CYVClientListener {
 public:
  void onRegistered(CYVClient*, std::int32_t) override {}
  void onMyInfos(CYVClient*, std::int32_t) override {}
  void onStats(CYVClient*, std::int32_t) override {}
  void onOk(CYVClient*, std::int32_t) override {}
  void onError(CYVClient*, std::int32_t) override {}
  void onLog(CYVClient*, const xnf::base::String&) override {}
};

}  // namespace peertest
