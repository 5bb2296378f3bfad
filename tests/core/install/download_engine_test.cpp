/*
 * Tests the download engine against a local HTTPS fake server: download_file for single items,
 * download_all for lists, and the digest, hex and part-path helpers. The DownloadTest fixture
 * registers a /f/<name> route that serves bodies from the files map and counts requests per name
 * and client ports, all under the mutex m, since the handler runs on server threads while the test
 * thread reads the maps. Each test puts bodies, calls the engine with a client built against the
 * test CA, then checks the files on disk, the hit counts and the progress events collected by
 * recorder(). download_file answers true when it wrote the file and false when what was already on
 * disk was kept; failures come back as an error whose text the tests compare.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "fakes/https_server.hpp"
#include "fakes/test_support.hpp"
#include "install/download/download.hpp"
#include "util/digest.hpp"

namespace vdh::install {
namespace {

namespace fs = std::filesystem;
using fakes::read_file;
using fakes::write_file;

// Expected digests for items are computed here from the same body the server serves.
std::string sha1(std::string_view s) { return digest_hex(DigestKind::Sha1, s); }
std::string sha256(std::string_view s) { return digest_hex(DigestKind::Sha256, s); }

std::string upper(std::string s) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 127; upper-cased digests
  // show that the digest comparison ignores case.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A body large enough to span several reads and TLS records.
std::string big_body(std::size_t size, char seed) {
  std::string s(size, '\0');
  // The i >> 9 term shifts the pattern every 512 bytes, so it does not simply repeat every 256:
  // with seed 1, byte 0 is 1 and byte 512 is 512*31 + 1 + 1 = 15874, which truncates to 2.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 31 + (i >> 9));
  return s;
}

// One call of the progress callback; the defaulted == lets whole events be compared at once.
struct Event {
  std::string stage;
  std::uint64_t done, total;
  bool downloading;
  bool operator==(const Event&) const = default;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // /f/<name>: the body stored under name, 404 when there is none.
    server.server().Get(R"(/f/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's threads, so every read or write of files, hits and ports
      // goes through m.
      std::lock_guard lock(m);
      std::string name = req.matches[1];
      ++hits[name];
      // remote_port identifies the client connection, so ConnectionsAreReused can count how many
      // distinct connections were opened.
      ports.insert(req.remote_port);
      auto it = files.find(name);
      if (it == files.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    // The client trusts the test CA file so TLS to the fake server verifies; an ASSERT failure in
    // SetUp stops the test before any body runs.
    auto c = net::Client::create({std::string(net::kUserAgent), fakes::TestCa::get().ca_file.string()});
    ASSERT_TRUE(c) << c.error().text();
    client = *c;
  }

  std::string url(const std::string& name) const { return server.base_url() + "/f/" + name; }
  void put(const std::string& name, std::string body) {
    std::lock_guard lock(m);
    files[name] = std::move(body);
  }
  // hits[name] inserts a zero entry for a name never requested, so asking about an unrequested
  // name answers 0.
  int hits_of(const std::string& name) {
    std::lock_guard lock(m);
    return hits[name];
  }
  int total_hits() {
    std::lock_guard lock(m);
    int n = 0;
    for (const auto& [k, v] : hits) n += v;
    return n;
  }

  ProgressCallback recorder() {
    return [this](std::string_view stage, std::uint64_t done, std::uint64_t total, bool downloading) {
      // Each callback must arrive on the test thread, which is why events is appended without
      // taking m.
      EXPECT_EQ(std::this_thread::get_id(), caller);
      events.push_back({std::string(stage), done, total, downloading});
    };
  }

  fakes::TempDir dir;
  fakes::HttpsServer server;
  std::shared_ptr<net::Client> client;
  std::mutex m;
  std::map<std::string, std::string> files;
  std::map<std::string, int> hits;
  std::set<int> ports;
  std::vector<Event> events;
  // Captured when the fixture is constructed, that is on the thread that runs the test.
  std::thread::id caller = std::this_thread::get_id();
};

TEST(DownloadHash, DigestChoiceHexAndPartPath) {
  // Only the length of the expected digest picks the algorithm.
  const std::string sha1_abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
  const std::string sha256_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  struct Case {
    std::size_t expected_len;
    std::string digest;
  } cases[] = {{64, sha256_abc}, {40, sha1_abc}, {0, sha1_abc}, {63, sha1_abc}, {65, sha1_abc}};
  // A 64-character expected value selects SHA-256; 40 and every other length tried, including 0,
  // 63 and 65, give SHA-1.
  for (const auto& c : cases) EXPECT_EQ(hash_hex("abc", std::string(c.expected_len, 'X')), c.digest) << c.expected_len;

  EXPECT_EQ(to_hex(std::string("\x00\xff\x10\xab", 4)), "00ff10ab");
  EXPECT_EQ(to_hex(""), "");

  // part_path swaps only the last extension for .part, so a .jar and a .json of one stem share a
  // temporary file, a.tar.gz becomes a.tar.part and a name without extension gets .part appended.
  EXPECT_EQ(part_path("versions/1.20.1/1.20.1.jar"), fs::path("versions/1.20.1/1.20.1.part"));
  EXPECT_EQ(part_path("versions/1.20.1/1.20.1.json"), fs::path("versions/1.20.1/1.20.1.part"));
  EXPECT_EQ(part_path("a.tar.gz"), fs::path("a.tar.part"));
  EXPECT_EQ(part_path("dir/noext"), fs::path("dir/noext.part"));
}

TEST(DownloadHash, StreamedDigestsEqualOneShot) {
  fakes::TempDir dir;
  // Longer than the reader's chunk, not a multiple of it.
  std::string body = big_body((1 << 20) * 2 + 12345, 3);
  write_file(dir / "big.bin", body);
  write_file(dir / "empty.bin", "");
  for (auto kind : {DigestKind::Sha1, DigestKind::Sha256}) {
    Digest d(kind);
    // Feeding 7777-byte slices checks that updates spanning arbitrary boundaries give the same
    // digest as the one-shot helper.
    for (std::size_t i = 0; i < body.size(); i += 7777) d.update(std::string_view(body).substr(i, 7777));
    std::string expected = digest_hex(kind, body);
    EXPECT_EQ(d.finish_hex(), expected);
    auto from_file = file_digest_hex(kind, dir / "big.bin");
    ASSERT_TRUE(from_file) << from_file.error().text();
    EXPECT_EQ(*from_file, expected);
    EXPECT_EQ(*file_digest_hex(kind, dir / "empty.bin"), digest_hex(kind, ""));
  }
  auto missing = file_digest_hex(DigestKind::Sha1, dir / "missing.bin");
  ASSERT_FALSE(missing);
  // A missing file is an error whose text carries the OS error number rather than a digest of
  // nothing.
  EXPECT_NE(missing.error().text().find("(os error 2)"), std::string::npos) << missing.error().text();
}

// The first call writes through a temporary file, creating the missing deep/er folders, and leaves
// no .part behind; every later call with a matching digest in any case or either algorithm answers
// false without a request, which the single hit confirms.
TEST_F(DownloadTest, FetchesOnceThenSkipsWhatIsInPlace) {
  std::string body = big_body(300'000, 1);
  put("a.bin", body);
  DownloadItem item{url("a.bin"), dir / "deep/er/a.bin", sha1(body)};
  auto first = download_file(*client, item);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_TRUE(*first);
  EXPECT_EQ(read_file(item.path), body);
  EXPECT_FALSE(fs::exists(dir / "deep/er/a.part"));

  // Lower- and upper-case digests and a SHA-256 digest all match the file on disk.
  for (const std::string& sha : {sha1(body), upper(sha1(body)), sha256(body), upper(sha256(body))}) {
    item.sha = sha;
    auto again = download_file(*client, item);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_FALSE(*again) << sha;
  }
  EXPECT_EQ(hits_of("a.bin"), 1);
}

// Without a digest any entry at the path, even a two-byte file or a folder, counts as in place:
// nothing is requested and the short file is kept.
TEST_F(DownloadTest, ItemWithoutDigestIsSkippedWhenAnythingIsAtThePath) {
  put("x", "fresh");
  write_file(dir / "truncated.bin", "tr");
  fs::create_directories(dir / "folder.bin");
  for (const char* name : {"truncated.bin", "folder.bin"}) {
    auto r = download_file(*client, {url("x"), dir / name, std::nullopt});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_FALSE(*r) << name;
  }
  EXPECT_EQ(read_file(dir / "truncated.bin"), "tr");
  EXPECT_EQ(hits_of("x"), 0);
  auto fetched = download_file(*client, {url("x"), dir / "new.bin", std::nullopt});
  ASSERT_TRUE(fetched) << fetched.error().text();
  EXPECT_TRUE(*fetched);
  EXPECT_EQ(read_file(dir / "new.bin"), "fresh");
}

TEST_F(DownloadTest, ExistingFileWithWrongDigestIsReplaced) {
  put("c.txt", "correct");
  write_file(dir / "c.txt", "stale");
  auto r = download_file(*client, {url("c.txt"), dir / "c.txt", sha256("correct")});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(*r);
  EXPECT_EQ(read_file(dir / "c.txt"), "correct");
}

// An empty expected digest matches no body, so even a file equal to the served body is fetched
// again and all three attempts fail.
TEST_F(DownloadTest, EmptyDigestNeverMatches) {
  put("e.txt", "body");
  write_file(dir / "e.txt", "body");
  auto r = download_file(*client, {url("e.txt"), dir / "e.txt", std::string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "hash mismatch: " + url("e.txt"));
  EXPECT_EQ(hits_of("e.txt"), 3);
  EXPECT_EQ(read_file(dir / "e.txt"), "body");  // the old file is never replaced by a failed fetch
  EXPECT_FALSE(fs::exists(dir / "e.part"));
}

TEST_F(DownloadTest, DigestMismatchIsRetriedThenAnswered) {
  // Wrong body on every request: exactly three requests and no final file.
  put("bad.bin", "not what was promised");
  auto r = download_file(*client, {url("bad.bin"), dir / "bad.bin", sha1("promised")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "hash mismatch: " + url("bad.bin"));
  // Three hits: a digest mismatch fails the attempt, and the engine stops after three attempts in
  // all.
  EXPECT_EQ(hits_of("bad.bin"), 3);
  EXPECT_FALSE(fs::exists(dir / "bad.bin"));
  EXPECT_FALSE(fs::exists(dir / "bad.part"));

  // Wrong body once, then the right one: written once, answered true.
  std::atomic<int> n{0};
  server.server().Get("/flaky", [&](const httplib::Request&, httplib::Response& res) {
    // n counts requests: the first gets garbage and fails its check, the second passes, so n ends
    // at 2.
    res.set_content(n++ == 0 ? "garbage" : "promised", "text/plain");
  });
  auto ok = download_file(*client, {server.base_url() + "/flaky", dir / "flaky.bin", sha1("promised")});
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_TRUE(*ok);
  EXPECT_EQ(n.load(), 2);
  EXPECT_EQ(read_file(dir / "flaky.bin"), "promised");
}

TEST_F(DownloadTest, ErrorStatusIsAFailedAttempt) {
  // Both a client error and a server error are retried to three attempts, and the error text comes
  // from net::status_error_text.
  for (int status : {404, 503}) {
    std::string path = "/status" + std::to_string(status);
    std::atomic<int> n{0};
    // status is captured by value; n by reference is safe because download_file returns before the
    // loop iteration ends.
    server.server().Get(path, [&, status](const httplib::Request&, httplib::Response& res) {
      ++n;
      res.status = status;
      res.set_content("error page", "text/plain");
    });
    auto r = download_file(*client, {server.base_url() + path, dir / "s.bin", std::nullopt});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), net::status_error_text(status, server.base_url() + path));
    EXPECT_EQ(n.load(), 3);
    EXPECT_FALSE(fs::exists(dir / "s.bin"));
  }
}

TEST_F(DownloadTest, ConnectionDroppedMidFileIsRetried) {
  const std::string body = big_body(1'000'000, 7);
  struct Case {
    int drops;
    bool succeeds;
  } cases[] = {{2, true}, {3, false}};
  for (const auto& c : cases) {
    std::atomic<int> n{0};
    std::string path = "/drop" + std::to_string(c.drops);
    server.server().Get(path, [&, c](const httplib::Request&, httplib::Response& res) {
      bool drop = n++ < c.drops;
      res.set_content_provider(body.size(), "application/octet-stream",
                               [&body, drop](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // Returning false from the content provider makes the server
                                 // close the connection after about half of the body was sent.
                                 if (drop && offset >= body.size() / 2) return false;  // cut the connection
                                 std::size_t len = std::min<std::size_t>(64 * 1024, body.size() - offset);
                                 sink.write(body.data() + offset, len);
                                 return true;
                               });
    });
    fs::path target = dir / ("drop" + std::to_string(c.drops) + ".bin");
    auto r = download_file(*client, {server.base_url() + path, target, sha1(body)});
    EXPECT_EQ(n.load(), 3) << c.drops;
    EXPECT_FALSE(fs::exists(part_path(target)));
    if (c.succeeds) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_TRUE(*r);
      EXPECT_EQ(read_file(target), body);
    } else {
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().text().find(server.base_url() + path), std::string::npos) << r.error().text();
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST_F(DownloadTest, BodyShortOfItsLengthIsNeverPutInPlace) {
  // Items without a digest, the way a Forge profile lists some libraries.
  const std::string body = big_body(300'000, 4);
  std::atomic<int> n{0};
  // A body that looks complete (the server states no length, or a wrong one) but is half.
  server.server().Get("/half", [&](const httplib::Request&, httplib::Response& res) {
    ++n;
    res.set_content(body.substr(0, body.size() / 2), "application/octet-stream");
  });
  // A connection that closes before its Content-Length arrived.
  server.server().Get("/cut", [&](const httplib::Request&, httplib::Response& res) {
    ++n;
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= body.size() / 2) return false;
                               sink.write(body.data() + offset, std::min<std::size_t>(64 * 1024, body.size() - offset));
                               return true;
                             });
  });
  struct Case {
    const char* path;
    std::optional<std::uint64_t> size;
    std::string error;  // empty: the client's own text
  };
  // /half sends a shorter body that looks complete, so only the listed size exposes it; /cut fails
  // with the client's own text, so only the URL inside it is checked.
  const Case cases[] = {
      {"/half", body.size(), "size mismatch: " + server.base_url() + "/half"},
      {"/cut", std::nullopt, ""},
      {"/cut", body.size(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    n = 0;
    fs::path target = dir / "lib.jar";
    // The fourth member of DownloadItem is the expected size, used here in place of a digest.
    auto r = download_file(*client, {server.base_url() + c.path, target, std::nullopt, c.size});
    ASSERT_FALSE(r);
    if (!c.error.empty()) {
      EXPECT_EQ(r.error().text(), c.error);
    }
    EXPECT_NE(r.error().text().find(server.base_url() + c.path), std::string::npos) << r.error().text();
    EXPECT_EQ(n.load(), 3);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(part_path(target)));
  }

  // A listed size also decides whether a file already there is in place.
  put("whole", body);
  write_file(dir / "short.jar", body.substr(0, 10));
  // A 10-byte file against a listed size of 300000 is fetched again and answers true; the second
  // call finds the size right and answers false.
  auto again = download_file(*client, {url("whole"), dir / "short.jar", std::nullopt, body.size()});
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(*again);
  EXPECT_EQ(read_file(dir / "short.jar"), body);
  auto kept = download_file(*client, {url("whole"), dir / "short.jar", std::nullopt, body.size()});
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_FALSE(*kept);
}

TEST_F(DownloadTest, RedirectsStayOnHttps) {
  httplib::Server plain;
  plain.Get("/lib.jar", [](const httplib::Request&, httplib::Response& res) { res.set_content("plain", "text/plain"); });
  int port = plain.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // The plain HTTP server runs on its own thread; stop and join come before the assertions so that
  // a failed ASSERT never leaves a joinable thread, whose destruction would call std::terminate.
  std::thread serving([&] { plain.listen_after_bind(); });
  put("lib.jar", "over tls");
  server.server().Get("/to-http", [port](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:" + std::to_string(port) + "/lib.jar");
  });
  server.server().Get("/to-https", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(url("lib.jar")); });

  // A redirect from HTTPS to plain HTTP is refused with the original URL in the error, while a
  // redirect to another HTTPS URL is followed.
  auto refused = download_file(*client, {server.base_url() + "/to-http", dir / "a.jar", std::nullopt});
  auto followed = download_file(*client, {server.base_url() + "/to-https", dir / "b.jar", std::nullopt});
  plain.stop();
  serving.join();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find(server.base_url() + "/to-http"), std::string::npos) << refused.error().text();
  EXPECT_FALSE(fs::exists(dir / "a.jar"));
  ASSERT_TRUE(followed) << followed.error().text();
  EXPECT_EQ(read_file(dir / "b.jar"), "over tls");
}

TEST_F(DownloadTest, LinksAtTheTemporaryOrFinalNameAreReplaced) {
  put("x.jar", "fresh bytes");
  fakes::write_file(dir / "outside/part-target", "untouched");
  fakes::write_file(dir / "outside/final-target", "untouched");
  fs::create_directories(dir / "lib");
  std::error_code no_links;
  fs::create_symlink(dir / "outside/part-target", dir / "lib/x.part", no_links);
  // Creating the first link with an error_code lets the test skip instead of fail where symbolic
  // links cannot be made.
  if (no_links) GTEST_SKIP() << "no symbolic links on this system (Wine): " << no_links.message();
  fs::create_symlink(dir / "outside/final-target", dir / "lib/x.jar");
  auto r = download_file(*client, {url("x.jar"), dir / "lib/x.jar", sha1("fresh bytes")});
  ASSERT_TRUE(r) << r.error().text();
  // The engine replaces both links instead of writing through them, so the files they pointed to
  // keep their content.
  EXPECT_EQ(read_file(dir / "outside/part-target"), "untouched");
  EXPECT_EQ(read_file(dir / "outside/final-target"), "untouched");
  EXPECT_FALSE(fs::is_symlink(dir / "lib/x.jar"));
  EXPECT_EQ(read_file(dir / "lib/x.jar"), "fresh bytes");
  // symlink_status checks the link itself, since exists would follow it to the target that still
  // exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "lib/x.part")));
}

TEST_F(DownloadTest, StalledTransferFailsItsAttempt) {
  // Shared with the handler, which may still be unwinding when the test body ends.
  struct Stall {
    std::atomic<bool> released{false};
    std::atomic<int> requests{0};
    std::string body = big_body(200'000, 9);
  };
  auto st = std::make_shared<Stall>();
  // Polls every 10 ms until the test sets released after download_file has returned.
  auto hold = [st] {
    while (!st->released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // The first request goes quiet: before its status line, or after part of the body.
  server.server().Get("/stall-early", [st, hold](const httplib::Request&, httplib::Response& res) {
    if (st->requests++ == 0) hold();
    res.set_content(st->body, "application/octet-stream");
  });
  server.server().Get("/stall-late", [st, hold](const httplib::Request&, httplib::Response& res) {
    bool stall = st->requests++ == 0;
    res.set_content_provider(st->body.size(), "application/octet-stream",
                             [st, hold, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // The chunk at offset 0 is sent, then the next call holds the
                               // connection silent and finally ends it.
                               if (stall && offset > 0) {
                                 hold();
                                 return false;
                               }
                               std::size_t len = std::min<std::size_t>(16 * 1024, st->body.size() - offset);
                               sink.write(st->body.data() + offset, len);
                               return true;
                             });
  });
  DownloadOptions options;
  // With a one-second stall timeout the silent first request fails its attempt and the second one
  // succeeds, so requests ends at 2 for both routes.
  options.stall_timeout = std::chrono::seconds(1);
  for (const char* path : {"/stall-early", "/stall-late"}) {
    st->requests = 0;
    st->released = false;
    // path + 1 skips the leading slash: "/stall-early" gives stall-early.bin.
    fs::path target = dir / (std::string(path + 1) + ".bin");
    auto r = download_file(*client, {server.base_url() + path, target, sha1(st->body)}, options);
    st->released = true;
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(*r);
    EXPECT_EQ(st->requests.load(), 2) << path;
    EXPECT_EQ(read_file(target), st->body);
  }
}

// Three file-system failures: a parent that is a regular file, a temporary path taken by a folder,
// and a final path that is a non-empty folder; each makes exactly one request and is then answered
// with the OS error, not retried.
TEST_F(DownloadTest, FileSystemFailureIsAnsweredAfterOneRequest) {
  put("p.bin", "payload");
  write_file(dir / "plain-file", "x");
  fs::create_directories(dir / "w/p.part");       // the temporary file cannot be created
  write_file(dir / "r/p.bin/inside", "occupied");  // the final path is a folder that is not empty
  for (const char* target : {"plain-file/sub/p.bin", "w/p.bin", "r/p.bin"}) {
    {
      std::lock_guard lock(m);
      hits.clear();
    }
    auto r = download_file(*client, {url("p.bin"), dir / target, sha1("payload")});
    ASSERT_FALSE(r) << target;
    EXPECT_NE(r.error().text().find("(os error "), std::string::npos) << r.error().text();
    EXPECT_EQ(hits_of("p.bin"), 1) << target;
  }
}

// Six items, the even ones already on disk, so three fetches; events are one start event at 0 of 6
// followed by one per item, with done counting 1 to 6.
TEST_F(DownloadTest, ListEventsCountEveryItemInOrder) {
  std::vector<DownloadItem> items;
  for (int i = 0; i < 6; ++i) {
    std::string name = "item" + std::to_string(i);
    std::string body = big_body(10'000 + i * 5'000, static_cast<char>(i));
    put(name, body);
    if (i % 2 == 0) write_file(dir / name, body);  // already in place
    items.push_back({url(name), dir / name, sha1(body)});
  }
  ASSERT_TRUE(download_all(*client, items, "libraries", recorder()));
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0], (Event{"libraries", 0, 6, false}));
  bool seen_download = false;
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].stage, "libraries");
    EXPECT_EQ(events[i].done, i);
    EXPECT_EQ(events[i].total, 6u);
    // downloading, once true, must stay true for the rest of the list.
    EXPECT_TRUE(events[i].downloading || !seen_download) << "downloading went back to false";
    seen_download = events[i].downloading;
  }
  EXPECT_TRUE(events.back().downloading);
  EXPECT_EQ(total_hits(), 3);

  // Everything in place: nothing fetched, downloading false throughout.
  events.clear();
  ASSERT_TRUE(download_all(*client, items, "libraries", recorder()));
  ASSERT_EQ(events.size(), 7u);
  // With everything in place the i-th event is exactly done = i of 6, never downloading, and no
  // request is made.
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], (Event{"libraries", i, 6, false}));
  EXPECT_EQ(total_hits(), 3);

  events.clear();
  ASSERT_TRUE(download_all(*client, {}, "assets", recorder()));
  // An empty list still reports one start event, at 0 of 0.
  EXPECT_EQ(events, (std::vector<Event>{{"assets", 0, 0, false}}));
}

// The same item twice is fetched once, yet both count, and both events report downloading.
TEST_F(DownloadTest, SamePathTwiceIsFetchedOnceAndCountedTwice) {
  put("dup", "same object");
  DownloadItem item{url("dup"), dir / "objects/ab/dup", sha1("same object")};
  ASSERT_TRUE(download_all(*client, {item, item}, "assets", recorder()));
  EXPECT_EQ(hits_of("dup"), 1);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], (Event{"assets", 1, 2, true}));
  EXPECT_EQ(events[2], (Event{"assets", 2, 2, true}));
}

// Both items resolve to 1.20.1.part, so the test expects each file whole even though their
// temporary paths collide.
TEST_F(DownloadTest, PathsSharingATemporaryFileBothArriveWhole) {
  // 1.20.1.json and 1.20.1.jar both stream through 1.20.1.part.
  std::string json = big_body(400'000, 2), jar = big_body(600'000, 5);
  put("v.json", json);
  put("v.jar", jar);
  std::vector<DownloadItem> items{{url("v.json"), dir / "v/1.20.1.json", sha1(json)},
                                  {url("v.jar"), dir / "v/1.20.1.jar", sha1(jar)}};
  auto r = download_all(*client, items, "libraries", recorder());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(read_file(dir / "v/1.20.1.json"), json);
  EXPECT_EQ(read_file(dir / "v/1.20.1.jar"), jar);
}

TEST_F(DownloadTest, ManyLargeFilesInParallelArriveWhole) {
  // Bodies of several pieces each, interleaved across transfers and writer threads.
  std::vector<DownloadItem> items;
  std::vector<std::string> bodies;
  for (int i = 0; i < 24; ++i) {
    std::string name = "large" + std::to_string(i);
    // Bodies of 700000 bytes and more, spread over five folders and alternating SHA-256 and SHA-1,
    // so many transfers and both digests run at once.
    bodies.push_back(big_body(700'000 + i * 13'001, static_cast<char>(i * 7)));
    put(name, bodies.back());
    items.push_back({url(name), dir / "lib" / std::to_string(i % 5) / (name + ".jar"),
                     i % 2 ? sha1(bodies.back()) : sha256(bodies.back())});
  }
  auto r = download_all(*client, items, "libraries", recorder());
  ASSERT_TRUE(r) << r.error().text();
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(read_file(items[i].path), bodies[i]) << i;
  EXPECT_EQ(events.back(), (Event{"libraries", 24, 24, true}));
}

TEST_F(DownloadTest, FirstFailureCancelsTheRest) {
  std::atomic<int> slow_started{0};
  std::mutex started_m;
  std::set<int> started;
  // Each slow request records its index and sleeps 150 ms, long enough for the 404 item to fail
  // its three attempts first.
  server.server().Get(R"(/slow/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(started_m);
      started.insert(std::stoi(req.matches[1]));
    }
    ++slow_started;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    res.set_content("slow", "text/plain");
  });
  std::vector<DownloadItem> items;
  items.push_back({url("missing"), dir / "missing.bin", sha1("x")});
  for (int i = 1; i < 200; ++i)
    items.push_back({server.base_url() + "/slow/" + std::to_string(i), dir / ("slow" + std::to_string(i)), sha1("slow")});
  auto r = download_all(*client, items, "assets", recorder());
  ASSERT_FALSE(r);
  // The list fails with the first item's own error, after its three attempts.
  EXPECT_EQ(r.error().text(), net::status_error_text(404, url("missing")));
  EXPECT_EQ(hits_of("missing"), 3);
  // Only the first 16 items ever held a permit; the rest never started.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard lock(started_m);
    ASSERT_FALSE(started.empty());
    // A started index stays below 16 plus the number of events: the parallel limit plus one per
    // reported item, loosely, so 5 events allow indices up to 20.
    EXPECT_LT(*started.rbegin(), 16 + static_cast<int>(events.size()));
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], (Event{"assets", 0, 200, false}));
  EXPECT_LT(events.back().done, 200u);
  // Items past that bound never ran, so none of their files exist.
  for (int i = 16 + static_cast<int>(events.size()); i < 200; ++i)
    EXPECT_FALSE(fs::exists(dir / ("slow" + std::to_string(i)))) << i;
}

TEST_F(DownloadTest, ConnectionsAreReused) {
  std::vector<DownloadItem> items;
  // 80 small items split into two lists of 40, fetched by two download_all calls on one client.
  for (int i = 0; i < 80; ++i) {
    std::string name = "r" + std::to_string(i);
    put(name, big_body(5'000, static_cast<char>(i)));
    items.push_back({url(name), dir / name, std::nullopt});
  }
  std::vector<DownloadItem> first(items.begin(), items.begin() + 40), second(items.begin() + 40, items.end());
  ASSERT_TRUE(download_all(*client, first, "assets", recorder()));
  ASSERT_TRUE(download_all(*client, second, "assets", recorder()));
  EXPECT_EQ(total_hits(), 80);
  // At most 16 distinct ports across both calls shows connections are kept from one list to the
  // next, not opened per item.
  std::lock_guard lock(m);
  // At most one connection per parallel transfer, kept from one list to the next.
  EXPECT_LE(ports.size(), 16u);
}

}  // namespace
}  // namespace vdh::install
