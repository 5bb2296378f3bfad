/*
 * Parses the update manifest JSON into a Manifest and extracts one platform's Package from it.
 * parse_manifest checks the top-level shape at once and requires a SemVer version and a platforms
 * object, but it keeps platforms as raw JSON. package_for validates only the entry it is asked
 * for, so a malformed entry for another platform never fails a parse. Shape errors go through
 * invalid, which adds the "invalid update manifest:" prefix.
 */
#include "update/manifest.hpp"

#include <fmt/format.h>

namespace vdh::update {

namespace {

Error invalid(std::string_view why) { return Error::update(fmt::format("invalid update manifest: {}", why)); }

// An optional text member: absent or null gives "", another type is an error.
Result<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  // Absent and null members both give "", so the Manifest cannot tell them apart from an empty
  // string.
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return fail(invalid(fmt::format("`{}`: {}", key, invalid_type(*it, "a string"))));
  return it->get<std::string>();
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view body) {
  auto json = parse_json(body);
  if (!json) return fail(invalid(json.error().text()));
  if (!json->is_object()) return fail(invalid(invalid_type(*json, "an object")));
  Manifest m;

  auto version = json->find("version");
  // Fields are checked in the order version, notes, pub_date, platforms, and only the first
  // failure is reported.
  if (version == json->end()) return fail(invalid("missing field `version`"));
  if (!version->is_string()) return fail(invalid(fmt::format("`version`: {}", invalid_type(*version, "a string"))));
  auto parsed = SemVer::parse(version->get<std::string>());
  if (!parsed) return fail(invalid(fmt::format("`version`: {}", parsed.error().text())));
  m.version = std::move(*parsed);

  auto notes = optional_text(*json, "notes");
  if (!notes) return fail(notes.error());
  m.notes = std::move(*notes);
  auto date = optional_text(*json, "pub_date");
  if (!date) return fail(date.error());
  m.pub_date = std::move(*date);

  auto platforms = json->find("platforms");
  if (platforms == json->end()) return fail(invalid("missing field `platforms`"));
  if (!platforms->is_object())
    return fail(invalid(fmt::format("`platforms`: {}", invalid_type(*platforms, "an object"))));
  m.platforms = *platforms;
  return m;
}

Result<Package> package_for(const Manifest& m, std::string_view key) {
  auto entry = m.platforms.find(key);
  if (entry == m.platforms.end())
    return fail(Error::update(fmt::format("the update manifest has no package for {}", key)));
  if (!entry->is_object())
    return fail(invalid(fmt::format("`platforms.{}`: {}", key, invalid_type(*entry, "an object"))));
  auto url = entry->find("url");
  if (url == entry->end()) return fail(invalid(fmt::format("missing field `url` in `platforms.{}`", key)));
  if (!url->is_string())
    return fail(invalid(fmt::format("`platforms.{}.url`: {}", key, invalid_type(*url, "a string"))));
  auto sig = entry->find("signature");
  // At this point only the type is checked, and absent, null or string are allowed. Any other type
  // is a shape error.
  if (sig != entry->end() && !sig->is_null() && !sig->is_string())
    return fail(invalid(fmt::format("`platforms.{}.signature`: {}", key, invalid_type(*sig, "a string"))));
  // Absent, null and "" all count as unsigned. Because of short-circuiting, get_ref is reached
  // only when sig holds a string.
  if (sig == entry->end() || sig->is_null() || sig->get_ref<const std::string&>().empty())
    return fail(Error::update(fmt::format("the update package for {} is not signed", key)));
  return Package{url->get<std::string>(), sig->get<std::string>()};
}

}  // namespace vdh::update
