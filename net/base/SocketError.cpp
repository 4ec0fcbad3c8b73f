/// @brief The table that turns a system error number into a socket exception.
#include "net/base/SocketError.h"

#include <cerrno>

#include "net/base/Exception.h"

namespace xnf::base {

void SocketError::raise(int error) {
  switch (error) {
    case EINTR:
      throw ESocketIntr();
    case EACCES:
      throw ESocketAccess();
    case EFAULT:
      throw ESocketFault();
    case EINVAL:
      throw ESocketInvalid();
    // A non-blocking call that cannot complete now; a blocking send or
    // receive whose time-out ran out is told apart by the socket first.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
      throw ESocketWouldBlock();
    case EALREADY:
      throw ESocketInProgress();
    // A handle already closed reads as "not a socket", as the network's
    // first platform reported it.
    case ENOTSOCK:
    case EBADF:
      throw ESocketNotSock();
    case EMSGSIZE:
      throw ESocketMsgSize();
    case EOPNOTSUPP:
      throw ESocketOpNotSupported();
    case ENETDOWN:
      throw ESocketNetDown();
    case ENETRESET:
      throw ESocketNetReset();
    case ECONNABORTED:
      throw ESocketConnectionAborted();
    // Linux reports a write to a connection the other side has reset or
    // closed as EPIPE.
    case ECONNRESET:
    case EPIPE:
      throw ESocketConnectionReset();
    case ENOBUFS:
    case ENOMEM:
      throw ESocketNoBufs();
    case ENOTCONN:
      throw ESocketNotConnected();
    case ESHUTDOWN:
      throw ESocketShutDown();
    default:
      throw ESocket();
  }
}

}  // namespace xnf::base
