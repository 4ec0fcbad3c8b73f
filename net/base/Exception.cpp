/// @brief The root exception's out-of-line destructor, which anchors its type.
#include "net/base/Exception.h"

namespace xnf::base {

Exception::~Exception() = default;

}  // namespace xnf::base
