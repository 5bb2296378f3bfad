#pragma once
// The match's game server as far as the launcher's road needs one: a TCP listener on loopback
// that the game stand-in connects to ("hello <pid>"), and that can tell a connected game to end
// or to crash. Each connection is watched for its hang-up.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/stream_shim.hpp"

namespace vdh::fakes {

class GameHost {
 public:
  using OnConnect = std::function<void(int id, long pid)>;
  using OnClose = std::function<void(int id)>;

  GameHost();
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  int port() const { return port_; }
  // Called on the host's threads, never under its own lock.
  void on_connect(OnConnect f);
  void on_close(OnClose f);

  // Sends one line ("end", "crash") to a connected game; false when it is gone.
  bool send(int id, const std::string& line);
  // Sends "end" and hangs up on every game.
  void end_all();
  std::vector<int> connections() const;

 private:
  void accept_loop();
  void read_loop(int id, shim::Stream& stream);

  std::unique_ptr<shim::Listener> listener_;
  std::unique_ptr<shim::Wake> wake_;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex m_;
  std::map<int, std::unique_ptr<shim::Stream>> streams_;  // by id; a reader takes its own out as it ends
  std::vector<std::thread> readers_;
  int next_id_ = 0;
  bool stopping_ = false;
  OnConnect on_connect_;
  OnClose on_close_;
};

}  // namespace vdh::fakes
