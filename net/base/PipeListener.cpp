/// @brief A pipe observer that forwards each event to a handler of its own.
#include "net/base/PipeListener.h"

namespace xnf::base {

void PipeListener::received(Pipe* pipe) { onReceived(pipe); }

void PipeListener::closed(Pipe* pipe) { onClose(pipe); }

void PipeListener::connected(Pipe* pipe) { onConnect(pipe); }

void PipeListener::cantConnect(Pipe* pipe) { onCantConnect(pipe); }

void PipeListener::active(Pipe* pipe) { onActivity(pipe); }

}  // namespace xnf::base
