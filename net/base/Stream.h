/// @brief Base of everything that is both a Writer and a Reader.
#pragma once

#include "net/base/Reader.h"
#include "net/base/Writer.h"

namespace xnf::base {

class Stream : public Writer, public Reader {
 protected:
  Stream() = default;
  Stream(const Stream&) = default;
  Stream& operator=(const Stream&) = default;
};

}  // namespace xnf::base
