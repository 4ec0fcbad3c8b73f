/// @brief What a Domain's components hear about the groups of the domain.
#pragma once

namespace xnf::framework {

class DomainGroup;
class DomainListenerRegistry;

/// Registered with the Domain's registry by every DomainComponent. The
/// first argument is the registry that raises the notice.
class DomainListener {
 public:
  virtual void groupJoined(DomainListenerRegistry* registry, DomainGroup* group) = 0;
  virtual void groupUpdated(DomainListenerRegistry* registry, DomainGroup* group) = 0;
  virtual void groupLeft(DomainListenerRegistry* registry, DomainGroup* group) = 0;

 protected:
  DomainListener() = default;
  DomainListener(const DomainListener&) = default;
  DomainListener& operator=(const DomainListener&) = default;
  ~DomainListener() = default;
};

}  // namespace xnf::framework
