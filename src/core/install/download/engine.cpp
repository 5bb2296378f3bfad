#include "install/download/engine.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "util/digest.hpp"

namespace vdh::install {

namespace fs = std::filesystem;

namespace {

DigestKind kind_for(std::string_view expected) {
  return expected.size() == 64 ? DigestKind::Sha256 : DigestKind::Sha1;
}

unsigned char lower_ascii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

constexpr long kReceiveBuffer = 128 * 1024;
constexpr std::size_t kWriteBuffer = 128 * 1024;

struct Job {
  DownloadItem item;
  std::size_t items = 1;  // list entries this job stands for
  fs::path part;
  std::string part_key;   // jobs sharing a temporary file never run at the same time
};

// Hashes files that are already on disk, off the engine thread, and wakes the engine with
// each answer.
class CheckPool {
 public:
  CheckPool(unsigned threads, CURLM* multi) : multi_(multi) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }

  ~CheckPool() {
    cancel_.store(true);
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void submit(Job* job) {
    {
      std::lock_guard lock(m_);
      queue_.push_back(job);
    }
    cv_.notify_one();
  }

  std::vector<std::pair<Job*, bool>> take_results() {
    std::lock_guard lock(m_);
    return std::exchange(results_, {});
  }

 private:
  void work() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      const std::string& sha = *job->item.sha;
      auto actual = file_digest_hex(kind_for(sha), job->item.path, &cancel_);
      bool in_place = actual && digest_matches(*actual, sha);
      {
        std::lock_guard lock(m_);
        results_.emplace_back(job, in_place);
      }
      curl_multi_wakeup(multi_);
    }
  }

  CURLM* multi_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job*> queue_;
  std::vector<std::pair<Job*, bool>> results_;
  std::atomic<bool> cancel_{false};
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

bool digest_matches(std::string_view actual_hex, std::string_view expected) {
  if (actual_hex.size() != expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (lower_ascii(actual_hex[i]) != lower_ascii(expected[i])) return false;
  return true;
}

struct DownloadEngine::Impl {
  // One transfer in flight with everything it needs between callbacks.
  struct Slot {
    Impl* engine = nullptr;
    CURL* easy = nullptr;
    Job* job = nullptr;
    bool in_multi = false;
    int attempt = 0;
    std::FILE* file = nullptr;
    std::optional<Digest> digest;
    std::optional<Error> fatal;  // file system failure: answered without a further attempt
    long status = 0;
    bool status_known = false;
    curl_off_t received = 0;  // bytes seen by the progress callback
    std::chrono::steady_clock::time_point last_data;
    bool stalled = false;
    char errbuf[CURL_ERROR_SIZE] = {0};
  };

  Impl(net::Client& c, const DownloadOptions& o) : client(c), options(o) {
    if (options.max_parallel == 0) options.max_parallel = 1;
    if (options.attempts < 1) options.attempts = 1;
  }

  ~Impl() {
    checks.reset();  // joins the hashing threads before the multi handle goes
    for (auto& s : slots) {
      close_part(*s);
      if (s->in_multi) curl_multi_remove_handle(multi, s->easy);
      if (s->easy) curl_easy_cleanup(s->easy);
    }
    if (multi) curl_multi_cleanup(multi);
    if (headers) curl_slist_free_all(headers);
  }

  net::Client& client;
  DownloadOptions options;
  std::vector<std::unique_ptr<Job>> jobs;
  std::unordered_map<std::string, Job*> by_path;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> free_slots;
  std::unique_ptr<CheckPool> checks;
  std::deque<Job*> waiting;
  std::unordered_set<std::string> busy_parts;
  std::unordered_set<std::string> made_dirs;
  std::size_t permits = 0;
  std::size_t finished = 0;
  std::optional<Error> error;
  const OnFinished* on_finished = nullptr;

  void add(DownloadItem item) {
    std::string key = item.path.lexically_normal().string();
    if (auto it = by_path.find(key); it != by_path.end()) {
      const auto& first = it->second->item;
      if (first.url == item.url && first.sha == item.sha) {
        ++it->second->items;
        return;
      }
    }
    auto job = std::make_unique<Job>();
    job->part = part_path(item.path);
    job->part_key = job->part.lexically_normal().string();
    job->item = std::move(item);
    by_path.emplace(std::move(key), job.get());
    jobs.push_back(std::move(job));
  }

  Result<void> run(const OnFinished& done) {
    if (jobs.empty()) return {};
    on_finished = &done;
    multi = curl_multi_init();
    if (!multi) return fail(Error::http("cannot create a transfer set"));
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(options.max_parallel));
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(options.max_parallel));
    // Only the headers that the client sends everywhere.
    headers = curl_slist_append(nullptr, "Accept:");
    for (auto& job : jobs) waiting.push_back(job.get());

    while (!error && finished < jobs.size()) {
      bool moved = take_checks();
      moved |= fill();
      if (error || finished == jobs.size()) break;
      int running = 0;
      if (CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
        error = Error::http(curl_multi_strerror(mc));
        break;
      }
      moved |= take_messages();
      if (error || finished == jobs.size()) break;
      if (!moved) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    if (error) {
      cancel();
      return fail(*error);
    }
    return {};
  }

  // Starts waiting jobs, in list order, while permits are left.
  bool fill() {
    bool started = false;
    while (!error && permits < options.max_parallel && !waiting.empty()) {
      auto it = std::find_if(waiting.begin(), waiting.end(),
                             [&](const Job* j) { return !busy_parts.contains(j->part_key); });
      if (it == waiting.end()) break;
      Job* job = *it;
      waiting.erase(it);
      ++permits;
      busy_parts.insert(job->part_key);
      started = true;
      start(job);
    }
    return started;
  }

  void start(Job* job) {
    std::error_code ec;
    bool exists = fs::exists(job->item.path, ec);
    if (!job->item.sha) {
      // Without a digest any entry at the path counts as in place.
      if (exists) {
        finish(job, false);
      } else {
        begin_transfer(job);
      }
      return;
    }
    if (!exists) {
      begin_transfer(job);
      return;
    }
    if (!checks) {
      unsigned n = options.check_threads ? options.check_threads : std::max(1u, std::thread::hardware_concurrency());
      n = static_cast<unsigned>(std::min<std::size_t>({n, options.max_parallel, jobs.size()}));
      checks = std::make_unique<CheckPool>(n, multi);
    }
    checks->submit(job);
  }

  bool take_checks() {
    if (!checks) return false;
    auto results = checks->take_results();
    for (auto [job, in_place] : results) {
      if (error) break;
      if (in_place) {
        finish(job, false);
      } else {
        begin_transfer(job);
      }
    }
    return !results.empty();
  }

  void finish(Job* job, bool fetched) {
    --permits;
    busy_parts.erase(job->part_key);
    ++finished;
    (*on_finished)(job->items, fetched);
  }

  Slot* slot() {
    if (!free_slots.empty()) {
      Slot* s = free_slots.back();
      free_slots.pop_back();
      return s;
    }
    auto s = std::make_unique<Slot>();
    s->engine = this;
    s->easy = curl_easy_init();
    if (!s->easy) return nullptr;
    CURL* h = s->easy;
    client.configure(h);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(h, CURLOPT_PRIVATE, s.get());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, s->errbuf);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    // libcurl's low-speed check averages over several seconds; this one counts from the last byte.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, s.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, std::max<long>(1, static_cast<long>(options.stall_timeout.count())));
    slots.push_back(std::move(s));
    return slots.back().get();
  }

  void begin_transfer(Job* job) {
    Slot* s = slot();
    if (!s) {
      error = Error::http("cannot create a request");
      return;
    }
    s->job = job;
    s->attempt = 1;
    start_attempt(*s);
  }

  void start_attempt(Slot& s) {
    s.status = 0;
    s.status_known = false;
    s.fatal.reset();
    s.received = 0;
    s.last_data = std::chrono::steady_clock::now();
    s.stalled = false;
    s.errbuf[0] = 0;
    DigestKind kind = s.job->item.sha ? kind_for(*s.job->item.sha) : DigestKind::Sha1;
    if (!s.digest || s.digest->kind() != kind) {
      s.digest.emplace(kind);
    } else {
      s.digest->reset();
    }
    curl_easy_setopt(s.easy, CURLOPT_URL, s.job->item.url.c_str());
    if (CURLMcode mc = curl_multi_add_handle(multi, s.easy); mc != CURLM_OK) {
      error = Error::http(curl_multi_strerror(mc));
      return;
    }
    s.in_multi = true;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& s = *static_cast<Slot*>(user);
    size_t n = size * count;
    if (!s.status_known) {
      curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &s.status);
      s.status_known = true;
    }
    if (s.status >= 400 && s.status <= 599) return n;  // an error page is read and dropped
    if (!s.file && !s.engine->open_part(s)) return 0;
    s.digest->update(data, n);
    if (std::fwrite(data, 1, n, s.file) != n) {
      s.fatal = Error::io_errno(errno ? errno : EIO);
      return 0;
    }
    return n;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto& s = *static_cast<Slot*>(user);
    auto now = std::chrono::steady_clock::now();
    if (dlnow != s.received) {
      s.received = dlnow;
      s.last_data = now;
    } else if (now - s.last_data >= s.engine->options.stall_timeout) {
      s.stalled = true;
      return 1;
    }
    return 0;
  }

  bool open_part(Slot& s) {
    const fs::path& path = s.job->item.path;
    fs::path parent = path.parent_path();
    if (!parent.empty() && !made_dirs.contains(parent.native())) {
      std::error_code ec;
      fs::create_directories(parent, ec);
      if (ec) {
        s.fatal = Error::io(ec);
        return false;
      }
      made_dirs.insert(parent.native());
    }
    s.file = std::fopen(s.job->part.c_str(), "wb");
    if (!s.file) {
      s.fatal = Error::io_errno(errno);
      return false;
    }
    std::setvbuf(s.file, nullptr, _IOFBF, kWriteBuffer);
    return true;
  }

  static void close_part(Slot& s) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
  }

  bool take_messages() {
    bool moved = false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURLcode rc = msg->data.result;
      Slot* s = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &s);
      curl_multi_remove_handle(multi, s->easy);
      s->in_multi = false;
      moved = true;
      end_attempt(*s, rc);
      if (error) break;
    }
    return moved;
  }

  void end_attempt(Slot& s, CURLcode rc) {
    Job* job = s.job;
    const std::string& url = job->item.url;
    std::optional<Error> failure;  // this attempt's failure; another attempt may follow
    if (!s.fatal) {
      if (s.stalled) {
        failure = Error::http(fmt::format("error sending request for url ({}): nothing received for {} seconds", url,
                                          options.stall_timeout.count()));
      } else if (rc != CURLE_OK) {
        failure = Error::http(
            fmt::format("error sending request for url ({}): {}", url, s.errbuf[0] ? s.errbuf : curl_easy_strerror(rc)));
      } else {
        long status = 0;
        curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400 && status <= 599) {
          failure = Error::http(net::status_error_text(status, url));
        } else if (s.file || open_part(s)) {
          std::FILE* f = std::exchange(s.file, nullptr);
          if (std::fclose(f) != 0) {
            s.fatal = Error::io_errno(errno ? errno : EIO);
          } else if (job->item.sha && !digest_matches(s.digest->finish_hex(), *job->item.sha)) {
            failure = Error::fixed(fmt::format("hash mismatch: {}", url));
          } else {
            std::error_code ec;
            fs::rename(job->part, job->item.path, ec);
            if (ec) {
              s.fatal = Error::io(ec);
            } else {
              release(s);
              finish(job, true);
              return;
            }
          }
        }
      }
    }
    close_part(s);
    if (s.fatal) {
      error = std::move(*s.fatal);
      return;
    }
    if (s.attempt < options.attempts) {
      ++s.attempt;
      start_attempt(s);
      return;
    }
    error = std::move(*failure);
  }

  void release(Slot& s) {
    s.job = nullptr;
    free_slots.push_back(&s);
  }

  // The first failure ends the run: transfers in flight stop, waiting jobs never start.
  void cancel() {
    checks.reset();
    for (auto& s : slots) {
      if (!s->job) continue;
      if (s->in_multi) curl_multi_remove_handle(multi, s->easy);
      s->in_multi = false;
      close_part(*s);
      std::error_code ec;
      fs::remove(s->job->part, ec);
      release(*s);
    }
    waiting.clear();
  }
};

DownloadEngine::DownloadEngine(net::Client& client, const DownloadOptions& options)
    : impl_(std::make_unique<Impl>(client, options)) {}
DownloadEngine::~DownloadEngine() = default;
void DownloadEngine::add(DownloadItem item) { impl_->add(std::move(item)); }
Result<void> DownloadEngine::run(const OnFinished& on_finished) { return impl_->run(on_finished); }

}  // namespace vdh::install
