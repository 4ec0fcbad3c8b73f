/// @brief One pending connection attempt of the broker, as its request map holds it.
#include "net/services/ConnectionRequest.h"

#include "net/services/ConnectivityList.h"

namespace xnf::service {

void ConnectionRequest::setCandidates(ConnectivityList* candidates) {
  if (candidates == m_candidates) return;
  delete m_candidates;
  m_candidates = candidates;
}

void ConnectionRequest::freeCandidates() { setCandidates(nullptr); }

}  // namespace xnf::service
