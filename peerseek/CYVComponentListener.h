/// @brief What the peer component tells the plug-in core: users coming and going, and texts queued for it.
#pragma once

#include <cstdint>

#include "net/base/String.h"
#include "net/base/User.h"

class CYVComponent;

/// Slots in this order. The user notices come on the thread that delivers
/// the Domain's user changes; onReceived on that thread for a text routed
/// through the tree, or on a pipe's own thread for a text that came on a
/// pipe of its own.
class CYVComponentListener {
 public:
  virtual void onUserArrived(CYVComponent* component, const xnf::base::User& user) = 0;
  virtual void onUserLeft(CYVComponent* component, const xnf::base::User& user) = 0;
  /// One more text is queued: take it with CYVComponent::receive, once.
  virtual void onReceived(CYVComponent* component) = 0;
  /// Asked of each text before it is queued, on the thread that delivers
  /// it: one refused is dropped there and never announced, so that a text
  /// that could only be dropped costs no event of the listener's thread.
  virtual bool acceptsText(CYVComponent*, const xnf::base::User&, const xnf::base::String&) { return true; }
  /// The number of users the Router knows, after each arrival and departure.
  virtual void onUserCount(CYVComponent* component, std::int32_t count) = 0;

 protected:
  CYVComponentListener() = default;
  CYVComponentListener(const CYVComponentListener&) = default;
  CYVComponentListener& operator=(const CYVComponentListener&) = default;
  ~CYVComponentListener() = default;
};
