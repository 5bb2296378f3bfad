/*
 * Downloads a list of files over libcurl's multi interface, skips files that are already in place,
 * and retries failed transfers up to a set number of attempts. add() folds list entries into jobs.
 * run() drives a loop on the caller's thread that starts waiting jobs within a parallel limit,
 * sends existing files that have a listed digest to a CheckPool, and feeds received bodies through
 * a bounded BufferPool into per-slot Writers queues. Check and write answers come back through two
 * Inboxes, which the loop drains before each curl_multi_perform. A job finishes when its file is
 * judged in place or renamed into place, and the first error cancels the rest.
 */
#include "install/download/engine.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "platform/new_file.hpp"
#include "platform/tree.hpp"
#include "util/digest.hpp"

namespace vdh::install {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The network thread (the caller's) only receives: bodies travel in fixed buffers to a few
// writer threads, which hash them, write the ".part" file and rename it. Digests of files
// already on disk are computed by checker threads. Both answer through inboxes that wake
// the network thread's curl_multi_poll.

namespace {

// A 64-character expected digest is taken as SHA-256 hex; any other length, such as the 40 of
// SHA-1 hex, picks SHA-1.
DigestKind kind_for(std::string_view expected) {
  return expected.size() == 64 ? DigestKind::Sha256 : DigestKind::Sha1;
}

// Adding 32 maps 'A'..'Z' onto 'a'..'z', and every other byte, non-ASCII ones included, passes
// unchanged, so comparisons ignore ASCII case only.
unsigned char lower_ascii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Returns false for anything that is not a regular file, such as a directory or a missing path,
// and on any error reading the size; such an entry is then fetched again.
bool has_size(const fs::path& file, std::uint64_t size) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  auto actual = fs::file_size(file, ec);
  return !ec && actual == size;
}

// kChunk is twice this receive buffer size, but on_body copies across buffer ends anyway, so the
// two sizes need not line up.
constexpr long kReceiveBuffer = 128 * 1024;
constexpr std::size_t kChunk = 256 * 1024;

struct Job {
  DownloadItem item;
  std::size_t items = 1;  // list entries this job stands for
  // This is the temporary sibling from part_path. The writers create it, and it is renamed onto
  // item.path only after the size and digest checks pass.
  fs::path part;
  std::string part_key;   // jobs sharing a temporary file never run at the same time
};

struct Buffer {
  // Each buffer owns a fixed kChunk array; used counts the filled bytes and is reset to 0 when the
  // pool hands the buffer out again.
  std::unique_ptr<char[]> data{new char[kChunk]};
  std::size_t used = 0;
};
using BufferPtr = std::unique_ptr<Buffer>;

// A bounded set of body buffers: when the disk falls behind, the network thread waits for
// one instead of piling bodies up in memory.
class BufferPool {
 public:
  explicit BufferPool(std::size_t limit) : limit_(limit) {}

  // Blocks the network thread while all limit_ buffers exist and are out with writers, and prefers
  // a freed buffer to a new one. The allocation runs outside the lock, because created_ was
  // already counted, so other callers cannot go past the limit.
  BufferPtr take() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !free_.empty() || created_ < limit_; });
    if (!free_.empty()) {
      BufferPtr b = std::move(free_.back());
      free_.pop_back();
      b->used = 0;
      return b;
    }
    ++created_;
    lock.unlock();
    return std::make_unique<Buffer>();
  }

  // A null pointer is ignored; a returned buffer wakes one blocked take().
  void give(BufferPtr b) {
    if (!b) return;
    {
      std::lock_guard lock(m_);
      free_.push_back(std::move(b));
    }
    cv_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<BufferPtr> free_;
  // Counts buffers ever allocated. It only grows, which caps the pool at limit_ buffers, 64 × 256
  // KiB = 16 MiB for the engine's pool.
  std::size_t created_ = 0;
  std::size_t limit_;
};

// Answers of helper threads to the network thread, which they wake.
template <class T>
class Inbox {
 public:
  explicit Inbox(CURLM* multi) : multi_(multi) {}
  // Calling curl_multi_wakeup makes a curl_multi_poll in progress return at once instead of
  // waiting out its timeout.
  void post(T item) {
    {
      std::lock_guard lock(m_);
      items_.push_back(std::move(item));
    }
    curl_multi_wakeup(multi_);
  }
  // Swaps the whole queue out under the lock and leaves it empty, so the caller handles the batch
  // without holding the mutex.
  std::vector<T> take() {
    std::lock_guard lock(m_);
    return std::exchange(items_, {});
  }

 private:
  CURLM* multi_;
  std::mutex m_;
  std::vector<T> items_;
};

// in_place is true only when the file could be hashed and its digest matches the listed one. A
// read failure or a cancelled hash also gives false, and the job is then fetched.
struct CheckResult {
  Job* job;
  bool in_place;
};

// Hashes files that are already on disk, off the network thread.
class CheckPool {
 public:
  CheckPool(unsigned threads, Inbox<CheckResult>& inbox) : inbox_(inbox) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }

  // cancel_ aborts a hash in progress through file_digest_hex. stop_ makes the workers return even
  // with jobs still queued, and those jobs get no answer.
  ~CheckPool() {
    cancel_.store(true);
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

  // Only jobs with a listed digest are submitted, since work() dereferences item.sha.
  void submit(Job* job) {
    {
      std::lock_guard lock(m_);
      queue_.push_back(job);
    }
    cv_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        // stop_ is checked before the queue, so stopping discards queued jobs rather than draining
        // them.
        if (stop_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      const std::string& sha = *job->item.sha;
      auto actual = file_digest_hex(kind_for(sha), job->item.path, &cancel_);
      // A result is posted whatever the outcome, and the network thread chooses between finishing
      // the job and fetching it.
      inbox_.post({job, actual && digest_matches(*actual, sha)});
    }
  }

  Inbox<CheckResult>& inbox_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job*> queue_;
  std::atomic<bool> cancel_{false};
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

// The lengths must match first, so a SHA-1 digest never matches a SHA-256 one. Then each byte is
// compared with ASCII case ignored, so "AB12" matches "ab12".
bool digest_matches(std::string_view actual_hex, std::string_view expected) {
  if (actual_hex.size() != expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (lower_ascii(actual_hex[i]) != lower_ascii(expected[i])) return false;
  return true;
}

struct DownloadEngine::Impl {
  // The writer's side of one transfer: touched only by the writer the slot belongs to.
  struct FileWork {
    std::unique_ptr<platform::NewFile> file;  // the ".part" file, created new for each attempt
    // Kept across the attempts and jobs of the slot; open_part resets it, or re-creates it when
    // the digest kind changes.
    std::optional<Digest> digest;
    // Bytes handed to the file in this attempt, compared with the listed size before renaming.
    std::uint64_t written = 0;
    std::optional<Error> fatal;  // file system failure: answered without a further attempt
  };

  // One transfer in flight.
  struct Slot {
    Impl* engine = nullptr;
    std::size_t index = 0;  // picks its writer
    CURL* easy = nullptr;
    Job* job = nullptr;
    // True while the easy handle sits in multi; it must be removed before reuse or cleanup.
    bool in_multi = false;
    // Starts at 1. retry() starts another attempt while it is below options.attempts.
    int attempt = 0;
    long status = 0;
    // The response code is read once per attempt on the first body bytes, so on_body need not
    // query it on every call.
    bool status_known = false;
    curl_off_t received = 0;  // body bytes seen by the progress callback
    // Time of the last change in received bytes; start_attempt sets it to now, so the stall clock
    // starts with the request.
    Clock::time_point last_data;
    bool stalled = false;
    BufferPtr current;                 // body bytes not yet handed to the writer
    std::optional<Error> failure;      // this attempt's failure; another attempt may follow
    // The writer thread sets this and on_body reads it on the network thread, hence the atomic;
    // once set, it makes the transfer abort.
    std::atomic<bool> write_failed{false};
    // libcurl writes its error text here. start_attempt clears it so an old message never
    // describes a new failure.
    char errbuf[CURL_ERROR_SIZE] = {0};
    FileWork work;
  };

  // One writer handles a slot's ops in posting order. A finish op may carry the last partial
  // buffer, or none.
  struct WriteOp {
    Slot* slot;
    BufferPtr buffer;
    bool finish = false;    // the attempt's last op
    bool complete = false;  // with finish: the body arrived whole; check it and rename
  };

  // renamed means the file is in place, mismatch and wrong_size ask for another attempt, and fatal
  // ends the run. All false means the attempt failed and its failure is already in the slot.
  struct WriteResult {
    Slot* slot;
    bool renamed = false;
    bool mismatch = false;
    bool wrong_size = false;
    std::optional<Error> fatal;
  };

  // Hashes and writes bodies; one queue per thread keeps each file's pieces in order.
  class Writers {
   public:
    // Each thread holds a reference to its own Queue; the deque builds the queues in place and
    // never moves them.
    Writers(unsigned n, Impl& engine) : engine_(engine), queues_(n) {
      for (auto& q : queues_) q.thread = std::thread([this, &q] { work(q); });
    }

    // Workers stop after their current op, even with ops still queued; the engine then closes open
    // files and removes the easy handles.
    ~Writers() {
      for (auto& q : queues_) {
        {
          std::lock_guard lock(q.m);
          q.stop = true;
        }
        q.cv.notify_all();
      }
      for (auto& q : queues_) q.thread.join();
    }

    // The slot index picks the queue, so all ops of one slot, and so of one file, go to the same
    // thread in order. With 2 writers, slots 0 and 2 share one thread and slot 1 has the other.
    void post(WriteOp op) {
      auto& q = queues_[op.slot->index % queues_.size()];
      {
        std::lock_guard lock(q.m);
        q.ops.push_back(std::move(op));
      }
      q.cv.notify_one();
    }

   private:
    struct Queue {
      std::mutex m;
      std::condition_variable cv;
      std::deque<WriteOp> ops;
      bool stop = false;
      std::thread thread;
      // Parent directories this thread has already created, so a later file in the same directory
      // skips make_dirs. The set belongs to one thread, so it needs no lock.
      std::unordered_set<std::filesystem::path::string_type> made_dirs;
    };

    void work(Queue& q) {
      for (;;) {
        WriteOp op;
        {
          std::unique_lock lock(q.m);
          q.cv.wait(lock, [&] { return q.stop || !q.ops.empty(); });
          if (q.stop) return;  // the run is over; the engine closes what is left open
          op = std::move(q.ops.front());
          q.ops.pop_front();
        }
        Slot& s = *op.slot;
        if (op.buffer) {
          write(q, s, *op.buffer);
          // The buffer goes back to the pool right after its bytes are written, which may wake a
          // network thread blocked in take().
          engine_.buffers.give(std::move(op.buffer));
        }
        // Only finish ops answer. Plain write ops report nothing back, and their failures travel
        // in fatal and write_failed.
        if (op.finish) engine_.write_results->post(finish(q, s, op.complete));
      }
    }

    // Called lazily on the first non-empty buffer of an attempt, so a transfer that fails before
    // any body creates no file. Any failure is stored in fatal, which finish() reports as the end
    // of the run.
    bool open_part(Queue& q, Slot& s) {
      FileWork& w = s.work;
      const fs::path& path = s.job->item.path;
      fs::path parent = path.parent_path();
      if (!parent.empty() && !q.made_dirs.contains(parent.native())) {
        if (auto made = platform::make_dirs(parent); !made) {
          w.fatal = made.error();
          return false;
        }
        q.made_dirs.insert(parent.native());
      }
      // Never through a link planted at the temporary name: it is replaced by a new file.
      auto file = platform::NewFile::create(s.job->part);
      if (!file) {
        w.fatal = std::move(file.error());
        return false;
      }
      w.file = std::move(*file);
      w.written = 0;
      // Without a listed digest a SHA-1 is still kept, though finish() never compares it.
      DigestKind kind = s.job->item.sha ? kind_for(*s.job->item.sha) : DigestKind::Sha1;
      if (!w.digest || w.digest->kind() != kind) {
        w.digest.emplace(kind);
      } else {
        w.digest->reset();
      }
      return true;
    }

    // After a fatal error, further bytes are dropped, and write_failed tells on_body to stop the
    // transfer.
    void write(Queue& q, Slot& s, const Buffer& b) {
      FileWork& w = s.work;
      if (w.fatal || b.used == 0) return;
      if (!w.file && !open_part(q, s)) {
        s.write_failed = true;
        return;
      }
      w.digest->update(b.data.get(), b.used);
      if (auto r = w.file->write(std::string_view(b.data.get(), b.used)); !r) {
        w.fatal = std::move(r.error());
        s.write_failed = true;
      }
      w.written += b.used;
    }

    // Always closes the file first, then reports a fatal error. Only for a complete body does it
    // go on to check the size, then the digest, then rename. An incomplete attempt leaves its part
    // file closed on disk, and the next attempt's open_part replaces it.
    WriteResult finish(Queue& q, Slot& s, bool complete) {
      FileWork& w = s.work;
      WriteResult r{&s};
      // An empty body still makes an (empty) file.
      if (complete && !w.fatal && !w.file) open_part(q, s);
      if (w.file) {
        auto closed = w.file->close();
        // A close error counts only if no earlier error was recorded, so the first cause is the
        // one reported.
        if (!closed && !w.fatal) w.fatal = std::move(closed.error());
        w.file.reset();
      }
      if (w.fatal) {
        r.fatal = std::move(w.fatal);
        // Cleared so the slot starts its next job without a stale error.
        w.fatal.reset();
        return r;
      }
      if (!complete) return r;
      // A body that looks complete but is not the listed size (cut short where the server
      // sent no length) is never renamed into place.
      const auto& size = s.job->item.size;
      if (size && w.written != *size) {
        r.wrong_size = true;
        return r;
      }
      const auto& sha = s.job->item.sha;
      // The digest covers every byte written in this attempt and is compared with case ignored.
      if (sha && !digest_matches(w.digest->finish_hex(), *sha)) {
        r.mismatch = true;
        return r;
      }
      // Reached only after the size and digest checks; a failed rename is fatal rather than
      // retried.
      if (auto moved = platform::rename_file(s.job->part, s.job->item.path); !moved) {
        r.fatal = moved.error();
      } else {
        r.renamed = true;
      }
      return r;
    }

    Impl& engine_;
    std::deque<Queue> queues_;
  };

  // A zero parallel limit or fewer than one attempt is raised to 1.
  Impl(net::Client& c, const DownloadOptions& o) : client(c), options(o) {
    if (options.max_parallel == 0) options.max_parallel = 1;
    if (options.attempts < 1) options.attempts = 1;
  }

  ~Impl() {
    // Helper threads first: they post into inboxes that wake the multi handle.
    checks.reset();
    writers.reset();
    // Files are closed before their easy handles are removed and cleaned up, and the multi handle
    // goes last, after every easy handle has left it.
    for (auto& s : slots) {
      s->work.file.reset();
      if (s->in_multi) curl_multi_remove_handle(multi, s->easy);
      if (s->easy) curl_easy_cleanup(s->easy);
    }
    if (multi) curl_multi_cleanup(multi);
    if (headers) curl_slist_free_all(headers);
  }

  net::Client& client;
  DownloadOptions options;
  std::vector<std::unique_ptr<Job>> jobs;
  // Keyed by the lexically normal path, so "a/./b" and "a/b" fold into one job.
  std::unordered_map<std::string, Job*> by_path;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  std::vector<std::unique_ptr<Slot>> slots;
  // Slots whose job has ended; they are reused with their easy handle and its options instead of
  // being set up again.
  std::vector<Slot*> free_slots;
  std::optional<Inbox<CheckResult>> check_results;
  std::optional<Inbox<WriteResult>> write_results;
  // At most 64 body buffers of 256 KiB exist at a time.
  BufferPool buffers{64};
  std::unique_ptr<CheckPool> checks;
  std::unique_ptr<Writers> writers;
  // Jobs not yet started, in list order.
  std::deque<Job*> waiting;
  // Part keys of jobs started and not yet finished; a job whose key is listed here waits even if
  // permits are left.
  std::unordered_set<std::string> busy_parts;
  // Jobs started and not finished, counting jobs being checked as well as jobs transferring;
  // fill() keeps it at or below max_parallel.
  std::size_t permits = 0;
  // Jobs answered through on_finished; run() ends when this reaches jobs.size().
  std::size_t finished = 0;
  std::optional<Error> error;
  const OnFinished* on_finished = nullptr;

  // An item at an already listed path with the same URL and digest only raises that job's items
  // count. Any other item becomes a job of its own, but by_path keeps pointing to the first job,
  // because emplace does not replace an existing key.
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
    // An empty list returns success without touching libcurl or calling done.
    if (jobs.empty()) return {};
    on_finished = &done;
    multi = curl_multi_init();
    if (!multi) return fail(Error::http("cannot create a transfer set"));
    // Both limits equal max_parallel, per host and for the connection cache.
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(options.max_parallel));
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(options.max_parallel));
    check_results.emplace(multi);
    write_results.emplace(multi);
    // Only the headers that the client sends everywhere.
    headers = curl_slist_append(nullptr, "Accept:");
    for (auto& job : jobs) waiting.push_back(job.get());

    // Each turn drains the check and write answers, starts jobs, lets curl move data, then reads
    // finished transfers. It polls for up to 1000 ms only when none of these steps changed
    // anything, and an Inbox post or socket activity ends the poll early.
    while (!error && finished < jobs.size()) {
      bool moved = take_checks();
      moved |= take_writes();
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
      // cancel() runs before returning, so no helper thread, transfer or part file outlives the
      // failure.
      cancel();
      return fail(*error);
    }
    return {};
  }

  // Starts waiting jobs, in list order, while permits are left.
  bool fill() {
    bool started = false;
    // Example: with max_parallel 2 and waiting [A, B, C], where B shares A's part key, A and C
    // start and B waits until A finishes.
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

  // Decides whether a job needs fetching. A job with a digest and an existing entry goes to the
  // check pool and keeps its permit until the answer arrives.
  void start(Job* job) {
    std::error_code ec;
    bool exists = fs::exists(job->item.path, ec);
    if (!job->item.sha) {
      // Without a digest any entry at the path counts as in place, unless a listed size
      // says otherwise.
      if (exists && job->item.size) exists = has_size(job->item.path, *job->item.size);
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
      // The thread count is check_threads or the hardware count (at least 1), cut to max_parallel
      // and the job count, since no more checks than that can be pending at once.
      unsigned n = options.check_threads ? options.check_threads : std::max(1u, std::thread::hardware_concurrency());
      n = static_cast<unsigned>(std::min<std::size_t>({n, options.max_parallel, jobs.size()}));
      checks = std::make_unique<CheckPool>(n, *check_results);
    }
    checks->submit(job);
  }

  bool take_checks() {
    auto results = check_results->take();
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

  // Frees the job's permit and part key so fill() can start another job on the next turn; fetched
  // is false when the file was already in place.
  void finish(Job* job, bool fetched) {
    --permits;
    busy_parts.erase(job->part_key);
    ++finished;
    (*on_finished)(job->items, fetched);
  }

  // Returns a free slot or makes a new one. The easy-handle options set here hold for every later
  // job of the slot, and only the URL changes per attempt. If curl_easy_init fails, the new slot
  // is discarded and null is returned.
  Slot* slot() {
    if (!free_slots.empty()) {
      Slot* s = free_slots.back();
      free_slots.pop_back();
      return s;
    }
    auto s = std::make_unique<Slot>();
    s->engine = this;
    // The index is the slot's position, never changes, and picks the writer thread.
    s->index = slots.size();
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
    // The stall timeout's count, at least 1, also limits the time to connect.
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
    // Starting at 1 counts this first request as an attempt.
    s->attempt = 1;
    start_attempt(*s);
  }

  // Resets everything an attempt reads, so a retry or a reused slot starts with no leftover
  // status, stall or failure. A failed add ends the run through error.
  void start_attempt(Slot& s) {
    s.status = 0;
    s.status_known = false;
    s.received = 0;
    s.last_data = Clock::now();
    s.stalled = false;
    s.failure.reset();
    s.write_failed = false;
    s.errbuf[0] = 0;
    curl_easy_setopt(s.easy, CURLOPT_URL, s.job->item.url.c_str());
    if (CURLMcode mc = curl_multi_add_handle(multi, s.easy); mc != CURLM_OK) {
      error = Error::http(curl_multi_strerror(mc));
      return;
    }
    s.in_multi = true;
  }

  void hand_over(Slot& s, bool finish, bool complete) {
    // Writers start lazily with at least one thread. The op takes s.current, possibly null, and
    // leaves the slot without a buffer.
    if (!writers) writers = std::make_unique<Writers>(std::max(1u, options.write_threads), *this);
    writers->post({&s, std::move(s.current), finish, complete});
  }

  // Runs on the network thread inside curl_multi_perform. Returning fewer bytes than were given,
  // here 0, makes libcurl fail the transfer.
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& s = *static_cast<Slot*>(user);
    size_t n = size * count;
    if (s.write_failed.load(std::memory_order_relaxed)) return 0;  // the writer gave up: so does the transfer
    if (!s.status_known) {
      curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &s.status);
      s.status_known = true;
    }
    if (s.status >= 400 && s.status <= 599) return n;  // an error page is read and dropped
    size_t left = n;
    // Example: with 200 KiB already in the current buffer, a 100 KiB call puts 56 KiB into it and
    // hands it over full, then copies the other 44 KiB into a fresh buffer from the pool, a step
    // that may block.
    while (left > 0) {
      if (!s.current) s.current = s.engine->buffers.take();
      size_t room = kChunk - s.current->used;
      size_t take = std::min(room, left);
      std::memcpy(s.current->data.get() + s.current->used, data, take);
      s.current->used += take;
      data += take;
      left -= take;
      if (s.current->used == kChunk) s.engine->hand_over(s, false, false);
    }
    return n;
  }

  // Any change in the received count resets the clock. A full stall_timeout with no change aborts
  // the transfer by returning non-zero.
  static int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto& s = *static_cast<Slot*>(user);
    auto now = Clock::now();
    if (dlnow != s.received) {
      s.received = dlnow;
      s.last_data = now;
    } else if (now - s.last_data >= s.engine->options.stall_timeout) {
      s.stalled = true;
      return 1;
    }
    return 0;
  }

  // Each finished transfer leaves the multi handle before transfer_done, so a retry can add the
  // same easy handle again.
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
      transfer_done(*s, rc);
    }
    return moved;
  }

  // The transfer has ended; the writer closes (and on success checks and renames) the file,
  // and its answer decides about a further attempt.
  void transfer_done(Slot& s, CURLcode rc) {
    const std::string& url = s.job->item.url;
    // A stall is checked first, since the abort it caused also shows as a curl error. An HTTP
    // error status counts only when curl reported success.
    if (s.stalled) {
      s.failure = Error::http(net::stall_error_text(url, options.stall_timeout));
    } else if (rc != CURLE_OK) {
      s.failure = Error::http(
          fmt::format("error sending request for url ({}): {}", url, s.errbuf[0] ? s.errbuf : curl_easy_strerror(rc)));
    } else {
      long status = 0;
      curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 400 && status <= 599) s.failure = Error::http(net::status_error_text(status, url));
    }
    // The finish op goes to the same writer as the body, so it is handled after every buffer of
    // this attempt, and the last partial buffer travels with it. The slot stays idle until the
    // writer answers.
    hand_over(s, true, !s.failure);
  }

  bool take_writes() {
    auto results = write_results->take();
    for (auto& r : results) {
      if (error) break;
      Slot& s = *r.slot;
      if (r.fatal) {
        error = std::move(r.fatal);
      } else if (r.renamed) {
        Job* job = s.job;
        release(s);
        finish(job, true);
      } else {
        // A size or digest mismatch replaces any earlier failure text, while a failed transfer
        // keeps the failure set in transfer_done.
        if (r.mismatch) s.failure = Error::fixed(fmt::format("hash mismatch: {}", s.job->item.url));
        if (r.wrong_size) s.failure = Error::fixed(fmt::format("size mismatch: {}", s.job->item.url));
        retry(s);
      }
    }
    return !results.empty();
  }

  // Retries reuse the slot and its easy handle. Once attempts run out, the last failure becomes
  // the run's error.
  void retry(Slot& s) {
    if (s.attempt < options.attempts) {
      ++s.attempt;
      start_attempt(s);
      return;
    }
    error = s.failure ? std::move(*s.failure) : Error::fixed("download failed");
  }

  // The slot's FileWork and easy handle are kept for its next job.
  void release(Slot& s) {
    s.job = nullptr;
    free_slots.push_back(&s);
  }

  // The first failure ends the run: transfers in flight stop, waiting jobs never start.
  void cancel() {
    // Helper threads stop first, so no writer touches a slot's file while it is dropped and its
    // part file removed.
    checks.reset();
    writers.reset();
    for (auto& s : slots) {
      if (!s->job) continue;
      if (s->in_multi) curl_multi_remove_handle(multi, s->easy);
      s->in_multi = false;
      // Replacing FileWork closes any open file before the part file is removed.
      s->work = FileWork{};
      s->current.reset();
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
