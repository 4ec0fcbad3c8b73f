/// @brief What the central-server client tells the plug-in core; every call arrives on the "callback" thread.
#pragma once

#include <cstdint>

#include "net/base/String.h"

class CYVClient;

/// The code says which request was answered: 0 wake-up, 1 asleep, 2
/// statistics, 4 user record upload. Slots in this order.
class CYVClientListener {
 public:
  virtual void onRegistered(CYVClient* client, std::int32_t code) = 0;
  virtual void onMyInfos(CYVClient* client, std::int32_t code) = 0;
  virtual void onStats(CYVClient* client, std::int32_t code) = 0;
  virtual void onOk(CYVClient* client, std::int32_t code) = 0;
  virtual void onError(CYVClient* client, std::int32_t code) = 0;
  /// A line for the program's console.
  virtual void onLog(CYVClient* client, const xnf::base::String& text) = 0;

 protected:
  CYVClientListener() = default;
  CYVClientListener(const CYVClientListener&) = default;
  CYVClientListener& operator=(const CYVClientListener&) = default;
  ~CYVClientListener() = default;
};
