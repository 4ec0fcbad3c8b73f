/// @brief Every exception of the networking framework, from one root.
#pragma once

// The classes carry no data: the class alone tells the failure. They are
// thrown by value and caught by reference to the root or to a family base;
// event loops, thread bodies and bound calls catch the root and carry on.

namespace xnf::base {

/// Root of every framework exception. Also thrown as itself by the byte
/// string (allocation failure, reading past the end) and the socket client.
class Exception {
 public:
  Exception() = default;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  virtual ~Exception();
};

/// The operating-system thread could not be created.
class EThread : public Exception {};
/// A semaphore could not be made, or a wait on it failed or timed out.
class ESemaphore : public Exception {};
/// A misused framework mutex (released by a thread that does not hold it).
class EMutex : public Exception {};
/// Failure type of the re-entrant critical section; nothing raises it.
class EInternalMutex : public Exception {};
/// checkPointer was handed a null pointer.
class ENullPtr : public Exception {};
/// A packet read or field check failed: past the end, wrong field size, a
/// letter outside the field table, a packet over its size cap.
class EPacket : public Exception {};
/// A pipe operation failed.
class EPipe : public Exception {};
/// Answers of a login pipe that the login side catches; nothing raises them.
class EPipeServerBadVersion : public Exception {};
class EPipeServerBadLogin : public Exception {};
class EPipeServerBadPassword : public Exception {};

/// Socket failures. A system error without a class of its own, and the
/// socket failures that name no class, raise plain ESocket.
class ESocket : public Exception {};
/// Family bases of the network-level and connection-level errors; never
/// raised themselves.
class ESocketNet : public ESocket {};
class ESocketConnection : public ESocket {};
/// A blocking call was interrupted because its socket was cancelled.
class ESocketIntr : public ESocket {};
/// Permission denied (a broadcast without the option, a privileged port).
class ESocketAccess : public ESocket {};
/// A bad address was handed to the system.
class ESocketFault : public ESocket {};
/// An invalid argument or a call in the wrong state (accept after shutdown).
class ESocketInvalid : public ESocket {};
/// A non-blocking call could not complete now; a timed connect that ran out.
class ESocketWouldBlock : public ESocket {};
/// An operation is already in progress on the socket.
class ESocketInProgress : public ESocket {};
/// The handle is not a socket, or no longer one.
class ESocketNotSock : public ESocket {};
/// A datagram larger than the buffer or the limit.
class ESocketMsgSize : public ESocket {};
/// The operation is not supported on this kind of socket.
class ESocketOpNotSupported : public ESocket {};
/// The network is down.
class ESocketNetDown : public ESocketNet {};
/// The connection broke because the network was reset.
class ESocketNetReset : public ESocketNet {};
/// The connection was aborted on this side.
class ESocketConnectionAborted : public ESocketConnection {};
/// The other side reset the connection.
class ESocketConnectionReset : public ESocketConnection {};
/// No buffer space or memory for the socket.
class ESocketNoBufs : public ESocket {};
/// The socket is not connected.
class ESocketNotConnected : public ESocketConnection {};
/// The socket was shut down locally.
class ESocketShutDown : public ESocket {};
/// Socket use before the process-wide start-up or after the clean-up.
class ESocketNotInitialised : public ESocket {};
/// The other side disconnected gracefully, or the keep-alive was lost.
class ESocketDisconnection : public ESocketConnection {};
/// A receive returned no byte: the other side closed.
class ESocketNullByteRecv : public ESocketConnection {};
/// A blocking send or receive made no progress within the socket's time-out,
/// or a whole request ran past its deadline. A plain socket failure to every
/// catcher of ESocket; its own class lets a datagram loop tell a quiet
/// network from a broken socket.
class ESocketTimedOut : public ESocket {};
/// A failed negotiation with a SOCKS4 proxy.
class ESocketSOCKS4 : public ESocket {};
/// A failed negotiation with a SOCKS5 proxy.
class ESocketSOCKS5 : public ESocket {};
/// A failed CONNECT through an HTTP proxy.
class ESocketHTTPProxy : public ESocket {};
/// Failures of the UDP socket.
class ESocketUDP : public ESocket {};

namespace http {
/// A malformed HTTP message (status line, header).
class EParser : public Exception {};
}  // namespace http

/// Router failures; reading and writing a routed message have their own.
class ERouter : public Exception {};
class ERouterRead : public ERouter {};
class ERouterWrite : public ERouter {};

/// Failures of the relay host.
class EShunt : public Exception {};

}  // namespace xnf::base

namespace xnf::framework {

/// Component tree failures.
class EComponent : public xnf::base::Exception {};
class EDomainComponent : public EComponent {};
/// No ancestor of the wanted kind above a component.
class ENoParentFound : public EComponent {};
/// No component of the wanted identifier below a component.
class ENoComponentFound : public EComponent {};
/// A component that needs the router has none.
class ENoRouter : public EComponent {};
/// A component that needs the server connection has none.
class ENoServer : public EComponent {};
/// Failure type of the group data; nothing raises it.
class EGroupData : public xnf::base::Exception {};

}  // namespace xnf::framework

namespace xnf::service {

/// Failures of the presence service.
class EGraphAH : public xnf::base::Exception {};
/// Failures of the connection broker's records.
class EListUserData : public xnf::base::Exception {};

}  // namespace xnf::service
