/// @brief The framework's process-wide objects: made in a fixed order, destroyed by an explicit shut-down.
#pragma once

namespace xnf::base {

/// In the order they are made:
///  1 the trace log; 2-3 the addresses 127.0.0.1 and 0.0.0.0; 4-6 the
///  protocols tcp, udp and http; 7-8 the ping and pong records; 9 the
///  empty user; 10 the lock of packet reference counts; 11 the proxy
///  connectors and transports; 12 the proxy setting; 13 the socket layer's
///  lock; 14 the socket start-up; 15 the register of open sockets; 16 the
///  default local peer "0.0.0.0:5467:udp"; 17 the "recycle" thread; 18 the
///  "callback" thread; 19 the null pipe observer; 20 the timer thread.
///
/// Only the start-up of the socket layer and the three threads have
/// anything to undo. The other objects are constants or are made on first
/// use and kept (keep) until the process ends: they hold no thread,
/// descriptor or lock that anyone waits for, and a thread still ending as
/// the process exits may read them. Nothing is left to the order in which
/// the static objects of different files would be destroyed. A module that
/// carries the framework and is unloaded frees them (release) once its
/// threads are gone, since its unload would otherwise leak them.
///
/// The event threads and the timer thread are made here and start on
/// first use.
class ProcessObjects {
 public:
  /// Makes the objects in their order; the plug-in's load calls it. Does
  /// nothing when they exist. After a shut-down it makes them again.
  static void startup();
  /// What the plug-in's unload calls: shuts down and cancels every socket,
  /// stops the timer thread, quits "recycle" then "callback" (each runs
  /// what is still queued), then destroys in the reverse order: the timer
  /// thread, "callback", "recycle", the socket clean-up, and the proxy
  /// setting (its password cleared). A second call does nothing.
  static void shutdown();
  static bool isStarted();

  /// Takes an object made on first use and kept to the end of the process;
  /// returns it.
  template <class T>
  static T* keep(T* object) {
    enlist(object, [](void* kept) { delete static_cast<T*>(kept); });
    return object;
  }
  /// Deletes every kept object, the last kept first: the unload of a
  /// module that carries the framework, after shutdown(). Nothing of the
  /// framework may be used afterwards.
  static void release();

 private:
  static void enlist(void* object, void (*destroy)(void*));
};

}  // namespace xnf::base
