#pragma once
// cpp-httplib 0.11 listens with a backlog of 5: a burst of parallel connects overflows it and
// the dropped ones wait a whole second for the SYN retransmission.

namespace vdh::fakes {

// Finds this process's listening socket on 127.0.0.1:`port` and listens again with a deeper
// backlog. Call after binding.
void raise_listen_backlog(int port, int backlog = 1024);

}  // namespace vdh::fakes
