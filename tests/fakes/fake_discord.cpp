#include "fakes/fake_discord.hpp"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

namespace vdh::fakes {

namespace {

// Reads 4 bytes as a little-endian unsigned value; e.g. 05 00 00 00 gives 5. The unsigned char
// cast keeps bytes of 0x80 and above from sign-extending.
std::uint32_t le32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Writes the opcode, then the body length, each as 4 little-endian bytes, then the body; e.g.
// opcode 1 with body "{}" gives 01 00 00 00 02 00 00 00 followed by "{}".
std::string frame_bytes(std::uint32_t opcode, const std::string& body) {
  std::string out;
  for (std::uint32_t v : {opcode, static_cast<std::uint32_t>(body.size())})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out + body;
}

// The READY dispatch sent in answer to a handshake in Ready mode.
const char* const kReady =
    R"({"cmd":"DISPATCH","data":{"config":{"api_endpoint":"//discord.com/api","cdn_host":"cdn.discordapp.com",)"
    R"("environment":"production"},"user":{"avatar":null,"discriminator":"1337","id":"53908232506183680",)"
    R"("username":"Mason"},"v":1},"evt":"READY"})";

}  // namespace

std::filesystem::path discord_folder(const std::filesystem::path& temp_folder) {
  return shim::local_folder(temp_folder);
}

Json DiscordFrame::json() const {
  try {
    return Json::parse(body);
  } catch (const Json::exception&) {
    // Any body that fails to parse, including an empty one, yields JSON null instead of throwing.
    return nullptr;
  }
}

bool DiscordFrame::is_set_activity() const {
  // Only opcode 1 frames carry commands; anything that is not an object with cmd SET_ACTIVITY
  // counts as false.
  if (opcode != 1) return false;
  Json j = json();
  return j.is_object() && j.value("cmd", "") == "SET_ACTIVITY";
}

FakeDiscord::FakeDiscord(std::filesystem::path folder, int index)
    : path_(std::move(folder) / fmt::format("discord-ipc-{}", index)), wake_(shim::make_wake()) {
  start();
}

FakeDiscord::~FakeDiscord() { stop(); }

void FakeDiscord::start() {
  // Does nothing while running; after stop it reopens the listener at path_ and keeps the recorded
  // frames and counters.
  if (running_) return;
  try {
    listener_ = shim::listen_local(path_);
  } catch (const std::runtime_error& e) {
    // Prefixes the shim's message so a failing test names this fake.
    throw std::runtime_error(fmt::format("fake discord: {}", e.what()));
  }
  {
    std::lock_guard lock(m_);
    running_ = true;
  }
  // running_ is set before the thread starts, so the loop never sees it false on its first wake.
  thread_ = std::thread([this] { run(); });
}

void FakeDiscord::stop() {
  {
    std::lock_guard lock(m_);
    if (!running_) return;
    running_ = false;
  }
  // The wake makes run() see running_ false and return; only after the join are conns_ and
  // listener_ touched, since the thread owns them while it runs.
  wake_loop();
  thread_.join();
  conns_.clear();
  listener_.reset();
  {
    std::lock_guard lock(m_);
    // Reset directly because the cleared connections did not each go through close_conn.
    open_ = 0;
  }
  cv_.notify_all();
}

void FakeDiscord::wake_loop() { wake_->set(); }

void FakeDiscord::close_conn(Conn& c) {
  // A connection that is already closed does not decrement open_ a second time.
  if (!c.open) return;
  c.stream->hang_up();
  c.open = false;
  {
    std::lock_guard lock(m_);
    --open_;
  }
  cv_.notify_all();
}

void FakeDiscord::run() {
  for (;;) {
    // Index 0 is the wake, 1 the listener, and i + 2 the connection ids[i]; the ready vector
    // follows this order.
    std::vector<shim::Waitable*> items{wake_.get(), listener_.get()};
    std::vector<int> ids;
    for (auto& [id, c] : conns_) {
      items.push_back(c.stream.get());
      ids.push_back(id);
    }
    const std::vector<bool> ready = shim::wait(items);
    if (ready.empty()) return;
    if (ready[0]) {
      // Cleared before the outbox is drained, so a send_to_all that arrives after the swap sets
      // the wake again and is not lost.
      wake_->clear();
      std::vector<std::pair<std::uint32_t, std::string>> out;
      {
        std::lock_guard lock(m_);
        if (!running_) return;
        out.swap(outbox_);
      }
      for (auto& [op, body] : out)
        for (auto& [id, c] : conns_)
          if (c.open) write_frame(c, op, body);
    }
    if (ready[1]) {
      if (auto stream = listener_->accept()) {
        std::lock_guard lock(m_);
        const int id = ++accepted_;
        conns_[id] = Conn{std::move(stream), id};
        ++open_;
      }
      // Notifies even when accept yields nothing; waiters just check again.
      cv_.notify_all();
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!ready[i + 2]) continue;
      Conn& c = conns_.at(ids[i]);
      if (!c.open) continue;
      char buf[4096];
      // A read of 0 bytes is taken to mean the peer has closed.
      const std::size_t n = c.stream->read(buf);
      if (n == 0) {
        close_conn(c);
        continue;
      }
      consume(c, buf, n);
    }
    // Closed connections are dropped only here, after the reading pass, so the references and ids
    // used during the pass stay valid.
    std::erase_if(conns_, [](const auto& entry) { return !entry.second.open; });
  }
}

void FakeDiscord::set_handshake(Handshake h) {
  std::lock_guard lock(m_);
  handshake_ = h;
}

void FakeDiscord::set_awkward_writes(bool on) {
  std::lock_guard lock(m_);
  awkward_ = on;
}

void FakeDiscord::send_to_all(std::uint32_t opcode, const std::string& body) {
  {
    std::lock_guard lock(m_);
    outbox_.emplace_back(opcode, body);
  }
  wake_loop();
}

std::vector<DiscordFrame> FakeDiscord::frames() const {
  std::lock_guard lock(m_);
  return frames_;
}

std::vector<DiscordFrame> FakeDiscord::set_activities() const {
  std::vector<DiscordFrame> out;
  for (auto& f : frames())
    if (f.is_set_activity()) out.push_back(f);
  return out;
}

int FakeDiscord::connections() const {
  std::lock_guard lock(m_);
  return accepted_;
}

int FakeDiscord::open_connections() const {
  std::lock_guard lock(m_);
  return open_;
}

bool FakeDiscord::wait_until(const std::function<bool(const FakeDiscord&)>& pred,
                             std::chrono::milliseconds timeout) const {
  // pred runs without m_, since the record accessors take m_ themselves; between checks it sleeps
  // at most 20 ms or until a notify.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred(*this)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::milliseconds(20));
  }
}

bool FakeDiscord::wait_for_set_activities(std::size_t n, std::chrono::milliseconds timeout) const {
  return wait_until([n](const FakeDiscord& d) { return d.set_activities().size() >= n; }, timeout);
}

void FakeDiscord::write_frame(Conn& c, std::uint32_t opcode, const std::string& body, const std::string& extra) {
  std::string bytes = frame_bytes(opcode, body) + extra;
  // Without extra the frame goes out in one write. With extra, each byte is written separately,
  // 200 µs apart, so the reader gets the frame in pieces with the next frame right behind it.
  if (extra.empty()) {
    c.stream->write(bytes);
    return;
  }
  for (char ch : bytes) {
    c.stream->write(std::string_view(&ch, 1));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void FakeDiscord::handle(Conn& c, std::uint32_t opcode, const std::string& body) {
  Handshake mode;
  bool awkward;
  {
    std::lock_guard lock(m_);
    // Every incoming frame is recorded before it is answered, including handshakes and closes.
    frames_.push_back({c.id, opcode, body});
    mode = handshake_;
    awkward = awkward_;
  }
  cv_.notify_all();
  switch (opcode) {
    // Opcode 0 is the handshake; the reply depends on the mode that was set when the frame
    // arrived.
    case 0:
      if (mode == Handshake::Ready) {
        if (awkward) {
          // Byte by byte, with a second frame in the same stream: the reader must cut them apart.
          write_frame(c, 1, kReady, frame_bytes(1, R"({"cmd":"DISPATCH","data":{},"evt":"NOTIFICATION_CREATE"})"));
        } else {
          write_frame(c, 1, kReady);
        }
      } else if (mode == Handshake::Close) {
        write_frame(c, 2, R"({"code":4000,"message":"Invalid Client ID"})");
        // The CLOSE frame is written before the hang-up, so the client can still read it.
        close_conn(c);
      } else {
        write_frame(c, 1,
                   R"({"cmd":"DISPATCH","data":{"code":4007,"message":"No client id provided"},"evt":"ERROR"})");
      }
      break;
    case 1: {
      Json j = DiscordFrame{c.id, opcode, body}.json();
      if (!j.is_object()) break;
      // Echoes cmd and nonce, with data set to args.activity or null; e.g. SET_ACTIVITY with nonce
      // "7" and activity {"state":"x"} gets back that cmd, evt null, nonce "7" and data
      // {"state":"x"}.
      Json reply = {{"cmd", j.value("cmd", "")}, {"evt", nullptr}, {"nonce", j.value("nonce", "")}};
      const Json& args = j.contains("args") ? j["args"] : Json();
      reply["data"] = args.is_object() && args.contains("activity") ? args["activity"] : Json();
      write_frame(c, 1, reply.dump());
      break;
    }
    case 2:
      // A CLOSE frame from the client hangs up that connection.
      close_conn(c);
      break;
    case 3:
      // Opcode 3 is answered with opcode 4 carrying the same body.
      write_frame(c, 4, body);
      break;
    default:
      break;
  }
}

void FakeDiscord::consume(Conn& c, const char* data, std::size_t n) {
  c.in.append(data, n);
  // Handles every whole frame in the buffer and leaves an incomplete tail for the next read; the
  // open check stops the loop once a handled frame has closed the connection.
  while (c.open && c.in.size() >= 8) {
    std::uint32_t op = le32(c.in.data());
    std::uint32_t len = le32(c.in.data() + 4);
    // Written as size - 8 < len, so no sum can overflow; e.g. 20 bytes buffered with len 15 gives
    // 12 < 15, and the loop waits for more bytes.
    if (c.in.size() - 8 < len) break;
    std::string body = c.in.substr(8, len);
    c.in.erase(0, 8 + std::size_t{len});
    handle(c, op, body);
  }
}

}  // namespace vdh::fakes
