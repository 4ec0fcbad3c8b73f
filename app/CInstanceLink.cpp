/// @brief The instance link that reaches no instance.
#include "app/CInstanceLink.h"

namespace {

class CNoInstanceLink : public CInstanceLink {
 public:
  yv::WindowId MainWindow(int) override { return 0; }
  bool OpenBase(const std::string&) override { return false; }
  bool Activate() override { return false; }
};

}  // namespace

std::unique_ptr<CInstanceLink> CInstanceLink::Connect() { return std::make_unique<CNoInstanceLink>(); }
