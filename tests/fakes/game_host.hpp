#pragma once
// The match's game server as far as the launcher's road needs one: a TCP listener on loopback
// that the game stand-in connects to ("hello <pid>"), and that can tell a connected game to end
// or to crash. Each connection is watched for its hang-up.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  void read_loop(int id, int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread acceptor_;
  mutable std::mutex m_;
  std::map<int, int> fds_;  // id -> fd
  std::vector<std::thread> readers_;
  int next_id_ = 0;
  bool stopping_ = false;
  OnConnect on_connect_;
  OnClose on_close_;
};

}  // namespace vdh::fakes
