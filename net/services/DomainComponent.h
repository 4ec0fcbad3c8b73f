/// @brief A component that lives directly in a Domain: it knows the node's identity and hears about groups.
#pragma once

#include "net/services/Component.h"
#include "net/services/DomainListener.h"

namespace xnf::framework {

class DomainGroup;
class DomainInfo;
class DomainListenerRegistry;

/// The services of a node are DomainComponents. The Domain gives them its
/// DomainInfo and registry when it adds them and takes both back when it
/// removes them.
class DomainComponent : public Component, public DomainListener {
 public:
  explicit DomainComponent(const NodeID& id);
  ~DomainComponent() override;

  /// Group notices; empty here.
  virtual void onGroupJoined(DomainGroup* group);
  virtual void onGroupUpdated(DomainGroup* group);
  virtual void onGroupLeft(DomainGroup* group);
  /// Traffic from the user; empty here.
  virtual void onUserActivity(const xnf::base::User& user);

  /// Forwards to onUserActivity.
  void userActive(Router* router, const xnf::base::User& user) override;

  void groupJoined(DomainListenerRegistry* registry, DomainGroup* group) override;
  void groupUpdated(DomainListenerRegistry* registry, DomainGroup* group) override;
  void groupLeft(DomainListenerRegistry* registry, DomainGroup* group) override;

  /// EDomainComponent when the component is in no Domain.
  DomainInfo& getDomainInfo();
  DomainListenerRegistry* getRegistry() const { return m_registry; }

  // The Domain's only.
  void setDomainInfo(DomainInfo* info) { m_info = info; }
  void clearDomainInfo() { m_info = nullptr; }
  void setRegistry(DomainListenerRegistry* registry) { m_registry = registry; }
  void clearRegistry() { m_registry = nullptr; }

 private:
  DomainInfo* m_info = nullptr;
  DomainListenerRegistry* m_registry = nullptr;
};

}  // namespace xnf::framework
