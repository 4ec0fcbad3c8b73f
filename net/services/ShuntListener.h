/// @brief The interface through which a Shunt reports the end of its life.
#pragma once

namespace xnf::base {
class Pipe;
}

namespace xnf::service {

class Shunt;

/// Called on the thread of the pipe that ended the Shunt.
class ShuntListener {
 public:
  virtual void shuntAborted(Shunt* shunt, xnf::base::Pipe* pipe) = 0;
  virtual void shuntClosed(Shunt* shunt, xnf::base::Pipe* pipe) = 0;

 protected:
  ShuntListener() = default;
  ShuntListener(const ShuntListener&) = default;
  ShuntListener& operator=(const ShuntListener&) = default;
  ~ShuntListener() = default;
};

}  // namespace xnf::service
