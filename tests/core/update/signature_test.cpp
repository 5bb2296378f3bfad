/*
 * Tests how update signatures in the minisign format are checked. A fixture makes a fresh signing
 * key in a temporary directory and signs a fixed package with it. Each test parses the key with
 * parse_public_key and passes it to verify_signature. The tests cover both signature algorithms,
 * raw and base64 signature text, and the trusted comment returned on success. They also pin the
 * exact error text of each refusal: malformed keys, malformed signatures, tampered packages,
 * forged comments and foreign keys. names_version is tested on its own, for which trusted comments
 * name a given version.
 */
#include <gtest/gtest.h>

#include "fakes/test_support.hpp"
#include "fakes/update_signing.hpp"
#include "update/signature.hpp"

namespace vdh::update {
namespace {

using fakes::base64_encode;
using fakes::MinisignKey;
using fakes::TempDir;

class SignatureTest : public ::testing::Test {
 protected:
  TempDir dir{"vdh-sig"};
  MinisignKey signer{dir / "key"};
  // The package is longer than 100 bytes because the tampering test flips byte 100. Its first byte
  // is not printable text.
  std::string package = std::string("\x7f" "ELF launcher build ") + std::string(5000, 'x');

  // The key is parsed again on every call. EXPECT_TRUE is used rather than ASSERT_TRUE because
  // gtest's ASSERT macros only work in functions that return void.
  PublicKey key() {
    auto k = parse_public_key(signer.public_key_setting());
    EXPECT_TRUE(k) << k.error().text();
    return *k;
  }
};

TEST_F(SignatureTest, VerifiesBothMinisignFormsAndAnswersTheTrustedComment) {
  // Runs every check once for each algorithm: false for the pre-hashed form, true for the legacy
  // form.
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed" : "ED (pre-hashed)");
    std::string sig = signer.sign(package, "timestamp:1\tversion:0.1.28", legacy);
    // The two forms differ in the leading characters of the signature line, so this find shows
    // which algorithm the signer really used.
    EXPECT_TRUE(sig.find(legacy ? "\nRW" : "\nRU") != std::string::npos) << sig;
    // The manifest may hold the .minisig text itself or its base64.
    for (const std::string& form : {sig, base64_encode(sig)}) {
      auto comment = verify_signature(key(), form, package);
      ASSERT_TRUE(comment) << comment.error().text();
      // The same trusted comment comes back from both the raw text and its base64, so
      // verify_signature must detect and decode either form before checking.
      EXPECT_EQ(*comment, "timestamp:1\tversion:0.1.28");
    }
  }
}

TEST_F(SignatureTest, AcceptsTheKeyLineAndTheWholeKeyFile) {
  auto from_file = parse_public_key(signer.public_key_setting());
  auto from_line = parse_public_key(signer.public_key_line());
  ASSERT_TRUE(from_file && from_line);
  EXPECT_EQ(signer.public_key_setting().size(), 152u);
  EXPECT_EQ(from_file->key, from_line->key);
  EXPECT_EQ(from_file->key_id, from_line->key_id);
}

TEST_F(SignatureTest, RefusesMalformedPublicKeys) {
  // Each case pairs the input text with the exact error it must produce. The cases run from no key
  // at all, through text that is not base64, to base64 that decodes to the wrong content. The last
  // two cases show that different wrong contents produce different texts.
  const std::pair<std::string, std::string> cases[] = {
      {"", "invalid updater public key: no key is configured"},
      {"not base64!", "invalid updater public key: not base64"},
      {base64_encode("untrusted comment: x\n"), "invalid updater public key: not a minisign public key"},
      {base64_encode(std::string(42, 'A')), "invalid updater public key: not a minisign Ed25519 public key"},
      {base64_encode("hello"), "invalid updater public key: not a minisign public key"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto k = parse_public_key(text);
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error().text(), error);
  }
}

TEST_F(SignatureTest, RefusesTamperingAndOtherKeys) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed" : "ED");
    std::string sig = signer.sign(package, "version:0.1.28", legacy);

    std::string tampered = package;
    // Flipping the low bit of one byte is the smallest change to the package. It must give the
    // package-mismatch text, not a format error.
    tampered[100] ^= 1;
    auto r = verify_signature(key(), sig, tampered);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "the update package does not match its signature");

    // A changed trusted comment breaks the global signature.
    std::string forged = sig;
    // The replacement has the same 14 characters as the original field, so the signature still
    // parses and only the comment check can fail.
    forged.replace(forged.find("version:0.1.28"), 14, "version:9.9.99");
    r = verify_signature(key(), forged, package);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "the trusted comment of the update signature does not verify");

    // Each pass uses its own file name, so each pass makes its own second key.
    MinisignKey other(dir / (legacy ? "other-l" : "other"));
    auto other_key = parse_public_key(other.public_key_setting());
    ASSERT_TRUE(other_key);
    r = verify_signature(*other_key, sig, package);
    ASSERT_FALSE(r);
    // The error names the key id found in the signature first, then the id of the key that was
    // trusted.
    EXPECT_EQ(r.error().text(), "the update is signed with key " + key_id_text(key().key_id) +
                                    ", not with the trusted key " + key_id_text(other_key->key_id));

    // The same key id with another key still fails on the signature itself.
    PublicKey spoofed = *other_key;
    spoofed.key_id = key().key_id;
    r = verify_signature(spoofed, sig, package);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "the update package does not match its signature");
  }
}

TEST_F(SignatureTest, RefusesMalformedSignatures) {
  std::string sig = signer.sign(package, "version:0.1.28");
  // Rebuilds the first four newline-ended lines of sig, leaving out the line at index drop. For
  // example, lines(3) leaves out the global signature, and lines(-1) keeps all four. It relies on
  // sig having at least four newlines.
  auto lines = [&](int drop) {
    std::string out;
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
      auto nl = sig.find('\n', pos);
      // nl - pos + 1 keeps each line's own newline, so the rebuilt text keeps the line structure.
      if (i != drop) out += sig.substr(pos, nl - pos + 1);
      pos = nl + 1;
    }
    return out;
  };
  // The last case does have four lines, but its signature line decodes to far too few bytes. That
  // tests the per-line size check separately from the line count.
  const std::pair<std::string, std::string> cases[] = {
      {"%%%", "invalid update signature: not base64"},
      {lines(3), "invalid update signature: expected four lines"},
      {lines(-1) + "more\n", "invalid update signature: unexpected text after the global signature"},
      {"untrusted comment: x\nRWQ=\ntrusted comment: y\nAAAA\n", "invalid update signature: malformed signature line"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto r = verify_signature(key(), text, package);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), error);
  }
}

// The cases show the rules. A field counts only as a whole token spelled "version:" with no space
// after the colon. It may follow other text after a space or tab. Its value must equal the version
// exactly, with no prefix or suffix match. A second version field rejects the comment even when
// both fields agree.
TEST(NamesVersion, NeedsExactlyOneMatchingVersionField) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"version:0.1.28", "0.1.28", true},
      {"timestamp:1714564800\tfile:vdh-launcher\tversion:0.1.28", "0.1.28", true},
      {"release version:1.0.0-rc.1+b7", "1.0.0-rc.1+b7", true},
      {"version:0.1.28", "0.1.2", false},
      {"version:0.1.2", "0.1.28", false},
      {"version:0.1.28-rc.1", "0.1.28", false},
      {"file:vdh-launcher-0.1.28", "0.1.28", false},  // a file name does not count
      {"0.1.28", "0.1.28", false},
      {"myversion:0.1.28", "0.1.28", false},
      {"version: 0.1.28", "0.1.28", false},
      {"version:0.1.28 version:0.1.29", "0.1.28", false},  // ambiguous
      {"version:0.1.28 version:0.1.28", "0.1.28", false},
      {"", "0.1.28", false},
      {"version:", "", false},
  };
  for (const auto& [comment, version, expected] : cases) {
    SCOPED_TRACE(std::string(comment) + " / " + version);
    // The trace joins the comment and the version, so a failing case can be identified in the
    // output.
    EXPECT_EQ(names_version(comment, version), expected);
  }
}

}  // namespace
}  // namespace vdh::update
