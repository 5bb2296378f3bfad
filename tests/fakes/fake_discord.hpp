#pragma once
// A stand-in for the Discord desktop client's IPC endpoint: listens on
// {folder}/discord-ipc-{n} (a socket file, or a named pipe on Windows), answers the handshake and SET_ACTIVITY like Discord, and
// records every frame it receives. Its frame reading is its own, independent of the
// client's.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/stream_shim.hpp"
#include "net/json.hpp"

namespace vdh::fakes {

// Where a test's stand-in endpoints go for its temporary folder: the folder itself, or on
// Windows a pipe namespace named after it (\\.\pipe\<folder name>\).
std::filesystem::path discord_folder(const std::filesystem::path& temp_folder);

struct DiscordFrame {
  int connection = 0;  // 1 for the first accepted connection, and so on
  std::uint32_t opcode = 0;
  std::string body;
  Json json() const;  // the body parsed; null when it is not JSON
  bool is_set_activity() const;
};

class FakeDiscord {
 public:
  enum class Handshake {
    Ready,  // a READY dispatch
    Close,  // a CLOSE frame for an invalid client id, then hang up
    Error,  // an ERROR frame (code 4007)
  };

  explicit FakeDiscord(std::filesystem::path folder, int index = 0);
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  // Discord quits: every connection and the endpoint are closed, the socket file removed.
  void stop();
  // Discord starts again at the same place; the record is kept.
  void start();

  void set_handshake(Handshake h);
  // Sends READY one byte at a time, followed at once by another frame.
  void set_awkward_writes(bool on);
  // Sends a frame to every open connection (a PING, a CLOSE...).
  void send_to_all(std::uint32_t opcode, const std::string& body);

  std::filesystem::path endpoint() const { return path_; }
  std::vector<DiscordFrame> frames() const;
  std::vector<DiscordFrame> set_activities() const;
  int connections() const;       // accepted so far
  int open_connections() const;  // not yet closed by either side

  // Waits until `pred` holds for the record; false after the time-out.
  bool wait_until(const std::function<bool(const FakeDiscord&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool wait_for_set_activities(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  struct Conn {
    std::unique_ptr<shim::Stream> stream;
    int id = 0;
    bool open = true;  // false once closed by either side; removed by the loop
    std::string in;
  };

  void run();
  // Takes received bytes and handles every whole frame among them.
  void consume(Conn& c, const char* data, std::size_t n);
  void handle(Conn& c, std::uint32_t opcode, const std::string& body);
  // With `extra` (more bytes right behind the frame) everything goes out byte by byte.
  void write_frame(Conn& c, std::uint32_t opcode, const std::string& body, const std::string& extra = {});
  void close_conn(Conn& c);
  void wake_loop();  // the server thread looks at running_ and the outbox

  std::filesystem::path path_;
  std::unique_ptr<shim::Listener> listener_;
  std::unique_ptr<shim::Wake> wake_;
  std::thread thread_;
  bool running_ = false;

  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::map<int, Conn> conns_;  // by id; touched by the server thread, counted under m_
  std::vector<DiscordFrame> frames_;
  std::vector<std::pair<std::uint32_t, std::string>> outbox_;  // for send_to_all
  int accepted_ = 0;
  int open_ = 0;
  Handshake handshake_ = Handshake::Ready;
  bool awkward_ = false;
};

}  // namespace vdh::fakes
