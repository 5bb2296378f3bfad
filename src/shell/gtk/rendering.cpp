#include "gtk/rendering.hpp"

#include <glib.h>

#include <string>
#include <string_view>
#include <system_error>

namespace vdh::shell {

namespace {

constexpr std::string_view kDamageCompositing = "UseDamagingInformationForCompositing";

WebKitFeature* find_feature(WebKitFeatureList* all, std::string_view identifier) {
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* f = webkit_feature_list_get(all, i);
    if (identifier == webkit_feature_get_identifier(f)) return f;
  }
  return nullptr;
}

}  // namespace

bool software_gl_only(const std::filesystem::path& dri) {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && std::string_view(forced) != "0" && std::string_view(forced) != "false") return true;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return false;
  return true;
}

void choose_painting(const std::filesystem::path& dri) {
  if (!software_gl_only(dri)) return;
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // The software rasteriser starts a thread per core and wakes them all for every frame; for a
  // launcher's few frames two threads cost the least (measured: 8 threads, 1, 0 and 2).
  g_setenv("LP_NUM_THREADS", "2", FALSE);
}

void keep_inspector_only_for_development(bool development) {
  if (development) return;
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

void tune_view_settings(WebKitSettings* settings, const std::filesystem::path& dri) {
  if (software_gl_only(dri)) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitFeatureList* all = webkit_settings_get_all_features();
  // An older WebKit without the feature keeps its whole-window compositing.
  if (WebKitFeature* f = find_feature(all, kDamageCompositing)) webkit_settings_set_feature_enabled(settings, f, TRUE);
  webkit_feature_list_unref(all);
}

}  // namespace vdh::shell
