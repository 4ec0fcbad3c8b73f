/// @brief What the owner of a pipe hears from it, and the observer that hears nothing.
#include "net/base/PipeObserver.h"

namespace xnf::base {

constinit NullPipeObserver nullPipeObserver;

}  // namespace xnf::base
