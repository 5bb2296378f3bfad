#include "fakes/listen_backlog.hpp"

namespace vdh::fakes {

// The Windows build compiles cpp-httplib with a deep backlog (CPPHTTPLIB_LISTEN_BACKLOG), and
// winsock has no way to find the listening socket from its port.
void raise_listen_backlog(int, int) {}

}  // namespace vdh::fakes
