/*
 * Accepts game connections on a loopback listener through one acceptor thread and one reader
 * thread per connection, all sharing the stream map under m_. A reader waits for the first line
 * starting with "hello", reports its pid through on_connect, and on hang-up removes its stream and
 * reports on_close only if it had greeted. The destructor sets stopping_, hangs up every stream,
 * wakes the acceptor, then joins all threads.
 */
#include "fakes/game_host.hpp"

namespace vdh::fakes {

GameHost::GameHost() : listener_(shim::listen_tcp(16)), wake_(shim::make_wake()) {
  port_ = listener_->port();
  acceptor_ = std::thread([this] { accept_loop(); });
}

GameHost::~GameHost() {
  {
    std::lock_guard l(m_);
    stopping_ = true;
    for (auto& [id, stream] : streams_) stream->hang_up();
  }
  wake_->set();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> readers;
  {
    std::lock_guard l(m_);
    // The readers are joined outside the lock because each one takes m_ on its way out.
    readers.swap(readers_);
  }
  for (auto& t : readers) t.join();
}

void GameHost::on_connect(OnConnect f) {
  std::lock_guard l(m_);
  on_connect_ = std::move(f);
}

void GameHost::on_close(OnClose f) {
  std::lock_guard l(m_);
  on_close_ = std::move(f);
}

void GameHost::accept_loop() {
  while (auto stream = shim::accept_until(*listener_, *wake_)) {
    std::lock_guard l(m_);
    if (stopping_) return;
    int id = ++next_id_;
    shim::Stream& s = *stream;
    streams_[id] = std::move(stream);
    // The reader keeps a reference to the stream; the map's unique_ptr keeps it alive until that
    // reader extracts it.
    readers_.emplace_back([this, id, &s] { read_loop(id, s); });
  }
}

void GameHost::read_loop(int id, shim::Stream& stream) {
  std::string buf;
  bool greeted = false;
  char chunk[512];
  for (;;) {
    std::size_t n = stream.read(chunk);
    if (n == 0) break;
    buf.append(chunk, n);
    std::size_t nl;
    while (!greeted && (nl = buf.find('\n')) != std::string::npos) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (!line.starts_with("hello")) continue;
      greeted = true;
      long pid = 0;
      try {
        // A bare "hello" or an unreadable number leaves pid at 0.
        pid = std::stol(line.substr(5));
      } catch (...) {
      }
      OnConnect f;
      {
        std::lock_guard l(m_);
        f = on_connect_;
      }
      if (f) f(id, pid);
    }
  }
  OnClose f;
  decltype(streams_)::node_type gone;
  {
    std::lock_guard l(m_);
    gone = streams_.extract(id);
    f = on_close_;
  }
  gone = {};  // closes the connection before the game is reported gone
  if (greeted && f) f(id);
}

bool GameHost::send(int id, const std::string& line) {
  std::lock_guard l(m_);
  auto it = streams_.find(id);
  if (it == streams_.end()) return false;
  return it->second->write(line + "\n");
}

void GameHost::end_all() {
  std::lock_guard l(m_);
  for (auto& [id, stream] : streams_) {
    stream->write("end\n");
    stream->end_writes();
  }
}

std::vector<int> GameHost::connections() const {
  std::lock_guard l(m_);
  std::vector<int> out;
  for (auto& [id, stream] : streams_) out.push_back(id);
  return out;
}

}  // namespace vdh::fakes
