/// @brief A component that lives directly in a Domain: it knows the node's identity and hears about groups.
#include "net/services/DomainComponent.h"

#include "net/base/Exception.h"
#include "net/services/DomainGroup.h"

namespace xnf::framework {

// Turns the registry's notices into calls of the empty on... handlers, which a derived component
// overrides, and keeps its own group membership in step with them. The record and registry
// pointers are set from outside and are null until then.
DomainComponent::DomainComponent(const NodeID& id) : Component(id) {}

DomainComponent::~DomainComponent() = default;

void DomainComponent::onGroupJoined(DomainGroup*) {}
void DomainComponent::onGroupUpdated(DomainGroup*) {}
void DomainComponent::onGroupLeft(DomainGroup*) {}
void DomainComponent::onUserActivity(const xnf::base::User&) {}

void DomainComponent::userActive(Router*, const xnf::base::User& user) { onUserActivity(user); }

// Joins the member list before the handler runs, so that onGroupJoined already finds this
// component among the members.
void DomainComponent::groupJoined(DomainListenerRegistry*, DomainGroup* group) {
  group->addMember(this);
  onGroupJoined(group);
}

void DomainComponent::groupUpdated(DomainListenerRegistry*, DomainGroup* group) { onGroupUpdated(group); }

// Leaves the list first, so that onGroupLeft sees the group without this component.
void DomainComponent::groupLeft(DomainListenerRegistry*, DomainGroup* group) {
  group->removeMember(this);
  onGroupLeft(group);
}

DomainInfo& DomainComponent::getDomainInfo() {
  if (m_info == nullptr) throw EDomainComponent();
  return *m_info;
}

}  // namespace xnf::framework
