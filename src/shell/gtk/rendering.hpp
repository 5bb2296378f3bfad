#pragma once
// WebKit's environment before it starts, and how it paints on this machine: settings that
// keep an idle window cheap.
#include <webkit2/webkit2.h>

#include <filesystem>

namespace vdh::shell {

// True when GL can only be Mesa's software rasteriser: no GPU render node in `dri`, or
// software GL asked for by LIBGL_ALWAYS_SOFTWARE.
bool software_gl_only(const std::filesystem::path& dri = "/dev/dri");

// Before gtk_init: on a software GL, WebKit paints on the CPU and the rasteriser keeps to two
// threads. The picture is the same; GL painting through a software rasteriser only
// costs more memory and time. Values already in WEBKIT_SKIA_ENABLE_CPU_RENDERING and
// LP_NUM_THREADS are kept.
void choose_painting(const std::filesystem::path& dri = "/dev/dri");

// Before gtk_init, with no other thread running: WEBKIT_INSPECTOR_SERVER and
// WEBKIT_INSPECTOR_HTTP_SERVER would offer the page, and through it the bridge, to any local
// client. Only a development build (WebDriver drives it) keeps them.
void keep_inspector_only_for_development(bool development);

// Once per view: compositing uses the page's damage, so a small change (a pulsing dot, a
// ticking clock) re-composites its own area rather than the whole window. On a software GL
// the view does not composite at all: it paints what changed into one buffer, which costs
// the web process about 100 MB less and starts sooner.
void tune_view_settings(WebKitSettings* settings, const std::filesystem::path& dri = "/dev/dri");

}  // namespace vdh::shell
