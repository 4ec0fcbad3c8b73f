/// @brief The interface through which a component claims the new pipes it serves.
#pragma once

namespace xnf::base {

class Pipe;

/// Called on the new pipe's own thread, concurrently for different pipes,
/// with the pipe's first message current. True takes the pipe: the analyzer
/// sets its own listener and fetches what is queued. False, or a framework
/// exception, leaves the pipe to the next analyzer, the message rewound.
class PipeAnalyzer {
 public:
  virtual bool analyze(Pipe* pipe) = 0;

 protected:
  PipeAnalyzer() = default;
  PipeAnalyzer(const PipeAnalyzer&) = default;
  PipeAnalyzer& operator=(const PipeAnalyzer&) = default;
  ~PipeAnalyzer() = default;
};

}  // namespace xnf::base
