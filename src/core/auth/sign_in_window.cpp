#include "auth/sign_in_window.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace vdh::auth {

namespace {

// Unbounded, never blocks the sender; closed once both senders are gone.
class SignInChannel {
 public:
  void send(SignInMessage message) {
    std::lock_guard lock(m_);
    queue_.push_back(std::move(message));
    cv_.notify_all();
  }
  void add_sender() {
    std::lock_guard lock(m_);
    ++senders_;
  }
  void drop_sender() {
    std::lock_guard lock(m_);
    --senders_;
    cv_.notify_all();
  }
  // The first message, or nullopt when the channel closed without one.
  std::optional<SignInMessage> receive() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !queue_.empty() || senders_ == 0; });
    if (queue_.empty()) return std::nullopt;
    SignInMessage first = std::move(queue_.front());
    queue_.pop_front();
    return first;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<SignInMessage> queue_;
  int senders_ = 0;
};

// One sending end; the window's handlers share it, so it goes when the window drops them.
class Sender {
 public:
  explicit Sender(std::shared_ptr<SignInChannel> channel) : channel_(std::move(channel)) { channel_->add_sender(); }
  ~Sender() { channel_->drop_sender(); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  void send(SignInMessage message) const { channel_->send(std::move(message)); }

 private:
  std::shared_ptr<SignInChannel> channel_;
};

}  // namespace

Result<SignInMessage> run_sign_in_window(AppHandle& app, std::shared_ptr<const Settings> settings) {
  auto channel = std::make_shared<SignInChannel>();
  auto on_redirect = std::make_shared<Sender>(channel);
  auto on_gone = std::make_shared<Sender>(channel);

  // A sign-in still waiting on an older window ends as cancelled.
  close_sign_in_window(app);

  std::string url = microsoft_authorize_url(*settings);
  if (auto parsed = check_url(url); !parsed) return fail(parsed.error());

  ExternalWindowSpec spec;
  spec.label = std::string(kSignInWindowLabel);
  spec.url = url;
  spec.title = "Sign in with Microsoft";
  spec.width = 500;
  spec.height = 650;
  spec.on_navigation = [settings, sender = std::move(on_redirect)](const std::string& target) {
    auto message = read_desktop_redirect(*settings, target);
    if (!message) return true;
    sender->send(std::move(*message));
    return false;  // the redirect itself is never loaded
  };
  spec.on_destroyed = [sender = std::move(on_gone)] { sender->send(SignInMessage{}); };

  auto window = app.open_external_window(std::move(spec));
  if (!window) return fail(window.error());

  auto message = channel->receive();
  app.destroy_window(*window);  // only this call's window, never a newer one
  if (!message) return SignInMessage{};
  return std::move(*message);
}

void close_sign_in_window(AppHandle& app) {
  if (auto id = app.find_window(kSignInWindowLabel)) app.destroy_window(*id);
}

}  // namespace vdh::auth
