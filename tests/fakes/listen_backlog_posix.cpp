/*
 * Raises a listen backlog by probing every descriptor number below the open-file limit, capped at
 * 65536, for an IPv4 socket on the given port. Listen is called again on the first one found.
 */
#include "fakes/listen_backlog.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace vdh::fakes {

void raise_listen_backlog(int port, int backlog) {
  rlimit lim{};
  int max_fd = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536 ? static_cast<int>(lim.rlim_cur) : 65536;
  for (int fd = 0; fd < max_fd; ++fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) continue;
    if (addr.sin_family != AF_INET || ntohs(addr.sin_port) != port) continue;
    int accepting = 0;
    socklen_t alen = sizeof accepting;
    // SO_ACCEPTCONN skips connected sockets that share the local port.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &alen) != 0 || !accepting) continue;
    ::listen(fd, backlog);  // a listening socket takes the new backlog as it is
    return;
  }
}

}  // namespace vdh::fakes
