#pragma once
// The app:// scheme that serves the embedded page. It is registered once per process on the
// default web context; the shell that started last serves it, and only to its page views.
#include <webkit2/webkit2.h>

#include <string>

#include "assets.hpp"

namespace vdh::shell {

// Window thread, any number of times.
void register_app_scheme();
// From now on the scheme answers from `assets` with this Content-Security-Policy.
void serve_app_scheme(const AssetTable* assets, std::string policy);
// Ends serving `assets` if they are still the ones served.
void stop_serving_app_scheme(const AssetTable* assets);
// Page views may load the page's files; every other view gets "not found".
void allow_page_view(WebKitWebView* view);
void forget_page_view(WebKitWebView* view);

}  // namespace vdh::shell
