#pragma once
// The update manifest: {"version", "notes", "pub_date", "platforms": {"<os>-<arch>": {"url", "signature"}}}.
#include <string>
#include <string_view>

#include "net/json.hpp"
#include "util/error.hpp"
#include "util/semver.hpp"

namespace vdh::update {

struct Package {
  std::string url;
  std::string signature;  // minisign signature text, or its base64
};

struct Manifest {
  SemVer version;
  std::string notes;     // empty when absent
  std::string pub_date;  // empty when absent; not interpreted
  Json platforms;        // an object keyed by platform
};

// Fails with "invalid update manifest: ..." on any shape or version error.
Result<Manifest> parse_manifest(std::string_view body);

// The package for one platform; an entry without a signature is refused here, so an
// unsigned package is never offered.
Result<Package> package_for(const Manifest& manifest, std::string_view platform_key);

}  // namespace vdh::update
