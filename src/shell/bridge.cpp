/*
 * Connects the page script to the program. bridge_script produces the document-start script,
 * filled in with this Bridge's random token, the asset-read command name and the page settings.
 * The page posts JSON calls carrying that token. on_message checks the window and origin, then the
 * token, then the message shape, and routes the call to a window operation, to read_asset or to
 * the installed handler. Every answer travels back as a script from answer_script, handed to post_
 * and run through eval, and settles the matching pending promise in the page.
 */
#include "bridge.hpp"

#include <algorithm>
#include <exception>
#include <random>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "assets.hpp"

namespace vdh::shell {

namespace {

// 2^53 - 1 = 9007199254740991 is the largest integer a JavaScript number holds exactly, so it is
// the highest call number that can be matched back to a pending call in the page.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

// Unsigned ids above that bound and negative signed ids are treated as missing, so the message
// cannot be answered.
std::optional<std::uint64_t> read_id(const Json& msg) {
  auto it = msg.find("id");
  if (it == msg.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v <= kMaxSafeInteger) return v;
  } else if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

// Four 32-bit draws, each printed as eight hex digits, give a 32-character lowercase token.
std::string random_token() {
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 4; ++i) out += fmt::format("{:08x}", static_cast<std::uint32_t>(rd()));
  return out;
}

// The document-start script, with three placeholders that bridge_script fills in. It does nothing
// on a page that already has window.__VDH__ or that lacks the vdh message handler. Otherwise it
// publishes a frozen window.__VDH__ with invoke, listen and settings, and window.__VDH_IPC__ with
// answer and emit for the scripts built below. invoke sends {id, cmd, token} plus either args or,
// for an ArrayBuffer or typed view, bytes as a number array, matching parse_message. It also
// replaces Audio so that page-origin sounds are fetched as base64 through the asset-read command
// and played with Web Audio.
constexpr std::string_view kBridgeScript = R"js((() => {
  'use strict';
  if (window.__VDH__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vdh;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const token = @TOKEN@;
  const pending = new Map();
  const listeners = new Map();
  // A fresh document starts far from the last one's numbers, so a late answer meant for
  // the page before a reload cannot settle a new call.
  let next = Math.floor(Math.random() * 0x7fffffff) * 1024 + 1;
  let nextListener = 1;
  const bytesOf = (v) => {
    if (v instanceof ArrayBuffer) return Array.from(new Uint8Array(v));
    if (ArrayBuffer.isView(v)) return Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
    return null;
  };
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = next++;
    const msg = { id, cmd, token };
    const bytes = bytesOf(args);
    if (bytes) msg.bytes = bytes; else if (args !== undefined) msg.args = args;
    let text;
    try { text = stringify(msg); } catch (e) { reject(String(e)); return; }
    pending.set(id, { resolve, reject });
    try { post(text); } catch (e) { pending.delete(id); reject(String(e)); }
  });
  const listen = (event, handler) => {
    const id = nextListener++;
    let set = listeners.get(event);
    if (!set) { set = new Map(); listeners.set(event, set); }
    set.set(id, handler);
    return Promise.resolve(() => { set.delete(id); });
  };
  const ipc = Object.freeze({
    answer(id, ok, value) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      (ok ? p.resolve : p.reject)(value);
    },
    emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const h of Array.from(set.values())) {
        try { h({ event, payload }); } catch (e) { setTimeout(() => { throw e; }); }
      }
    },
  });
  // WebKitGTK's media player loads only http(s), blob and file addresses, and the policy
  // admits none of those for media. A sound of the page's own is therefore decoded and
  // played through Web Audio from the bytes the program hands over; everything else stays
  // a real media element.
  const NativeAudio = window.Audio;
  const pageRoot = location.protocol + '//' + location.host + '/';
  const pageUrl = (src) => {
    try {
      const href = new URL(String(src), location.href).href;
      return href.startsWith(pageRoot) ? href : null;
    } catch (e) { return null; }
  };
  // A running context keeps an audio thread busy even in silence, so it runs only while a
  // sound is wanted: from play() until every started sound has ended or stopped.
  let audioContext = null;
  let wanted = 0;
  const audio = () => audioContext || (audioContext = new AudioContext());
  const quiet = () => {
    if (wanted === 0 && audioContext && audioContext.state === 'running') audioContext.suspend().catch(() => {});
  };
  const bufferOf = (text) => {
    const raw = atob(text);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out.buffer;
  };
  const notSupported = () => new DOMException('The sound could not be loaded.', 'NotSupportedError');
  class PageAudio extends EventTarget {
    constructor(src) {
      super();
      for (const e of ['loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough', 'play', 'playing', 'pause',
        'ended', 'error', 'timeupdate']) this['on' + e] = null;
      this.loop = false;
      this.autoplay = false;
      this.preload = 'auto';
      this.paused = true;
      this.ended = false;
      this.readyState = 0;
      this.error = null;
      this._src = '';
      this._volume = 1;
      this._muted = false;
      this._buffer = null;
      this._node = null;
      this._gain = null;
      this._offset = 0;
      this._startedAt = 0;
      this._loading = Promise.resolve();
      if (src !== undefined) this.src = src;
    }
    get src() { return this._src; }
    set src(value) { this._src = new URL(String(value), location.href).href; this.load(); }
    get currentSrc() { return this._src; }
    get duration() { return this._buffer ? this._buffer.duration : NaN; }
    get volume() { return this._volume; }
    set volume(v) {
      const n = Number(v);
      if (!(n >= 0 && n <= 1)) throw new DOMException('The volume must be between 0 and 1.', 'IndexSizeError');
      this._volume = n;
      this._level();
    }
    get muted() { return this._muted; }
    set muted(v) { this._muted = !!v; this._level(); }
    get currentTime() {
      if (this.paused || !this._buffer) return this._offset;
      const t = this._offset + audio().currentTime - this._startedAt;
      return this.loop ? t % this._buffer.duration : Math.min(t, this._buffer.duration);
    }
    set currentTime(t) {
      const playing = !this.paused;
      if (playing) this._stop();
      this._offset = Math.max(0, Number(t) || 0);
      if (playing) this._start();
    }
    canPlayType(type) { return NativeAudio.prototype.canPlayType.call(new NativeAudio(), type); }
    load() {
      const src = this._src;
      if (!this.paused) this._stop();
      this.paused = true;
      this._buffer = null;
      this._offset = 0;
      this.readyState = 0;
      this.error = null;
      this._loading = invoke(@ASSET_READ@, { url: src })
        .then((text) => audio().decodeAudioData(bufferOf(text)))
        .then((buffer) => {
          quiet();
          if (src !== this._src) return;
          this._buffer = buffer;
          this.readyState = 4;
          for (const e of ['loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough']) this._fire(e);
          if (this.autoplay) this.play().catch(() => {});
        }, () => {
          if (src !== this._src) return;
          this.error = { code: 4, message: 'the sound could not be loaded' };
          this._fire('error');
        });
    }
    async play() {
      const src = this._src;
      await this._loading;
      if (src !== this._src) throw new DOMException('The sound changed before it played.', 'AbortError');
      if (!this._buffer) throw notSupported();
      const ctx = audio();
      wanted++;
      try {
        // Queued after any suspend still pending, so the context runs when the sound starts.
        await ctx.resume();
      } catch (e) {
        wanted--;
        quiet();
        throw e;
      }
      if (!this.paused) { wanted--; quiet(); return; }
      if (this.ended) { this._offset = 0; this.ended = false; }
      this.paused = false;
      this._start();
      wanted--;
      this._fire('play');
      this._fire('playing');
    }
    pause() {
      if (this.paused) return;
      this._offset = this.currentTime;
      this._stop();
      this.paused = true;
      this._fire('pause');
    }
    _level() { if (this._gain) this._gain.gain.value = this._muted ? 0 : this._volume; }
    _start() {
      const ctx = audio();
      wanted++;
      const node = ctx.createBufferSource();
      node.buffer = this._buffer;
      node.loop = this.loop;
      this._gain = ctx.createGain();
      this._level();
      node.connect(this._gain).connect(ctx.destination);
      node.onended = () => {
        wanted--;
        quiet();
        if (this._node !== node) return;
        this._node = null;
        this._offset = this._buffer.duration;
        this.paused = true;
        this.ended = true;
        this._fire('timeupdate');
        this._fire('pause');
        this._fire('ended');
      };
      this._node = node;
      this._startedAt = ctx.currentTime;
      node.start(0, Math.min(this._offset, this._buffer.duration));
    }
    _stop() {
      const node = this._node;
      this._node = null;
      if (node) { try { node.stop(); } catch (e) { /* never started */ } }
    }
    _fire(type) {
      const event = new Event(type);
      const handler = this['on' + type];
      if (typeof handler === 'function') {
        try { handler.call(this, event); } catch (e) { setTimeout(() => { throw e; }); }
      }
      this.dispatchEvent(event);
    }
  }
  function Audio(src) {
    if (src === undefined) return new NativeAudio();
    const url = pageUrl(src);
    return url ? new PageAudio(url) : new NativeAudio(src);
  }
  Audio.prototype = NativeAudio.prototype;
  Object.defineProperty(window, 'Audio', { value: Audio, writable: true, configurable: true });
  Object.defineProperty(window, '__VDH_IPC__', { value: ipc });
  const settings = Object.freeze(@SETTINGS@);
  Object.defineProperty(window, '__VDH__', { value: Object.freeze({ invoke, listen, settings }) });
})();
)js";

}  // namespace

std::expected<Call, MessageError> parse_message(std::string_view text) {
  // Parsing runs without exceptions: bad text yields a discarded value instead of throwing.
  Json msg = Json::parse(text.begin(), text.end(), nullptr, false);
  if (msg.is_discarded()) return std::unexpected(MessageError{MessageFault::NotJson, {}, {}, "not JSON"});
  if (!msg.is_object()) return std::unexpected(MessageError{MessageFault::NotObject, {}, {}, "not an object"});

  // The token is read before anything can fail, so every later error carries it and on_message can
  // check it before answering.
  std::string token;
  if (auto t = json_string(msg, "token")) token = *t;
  auto id = read_id(msg);
  // With no id there is nothing to answer, so this error has no id, and on_message drops it once
  // the token matches.
  if (!id) return std::unexpected(MessageError{MessageFault::NoId, {}, token, "no call number"});

  auto cmd = json_string(msg, "cmd");
  if (!cmd) return std::unexpected(MessageError{MessageFault::NoCommand, id, token, "invalid IPC message: no command name"});

  // Arguments default to an empty object when both bytes and args are absent or null.
  Call call{*id, *cmd, Json::object(), token};
  auto bytes = msg.find("bytes");
  // A non-null bytes field wins over args, which is then ignored.
  if (bytes != msg.end() && !bytes->is_null()) {
    std::vector<std::uint8_t> data;
    bool ok = bytes->is_array();
    if (ok) {
      data.reserve(bytes->size());
      for (const auto& b : *bytes) {
        // Each element must be a non-negative integer up to 255: [0, 255] is accepted, while [1,
        // 256], [-1] or [1.5] give BadBytes.
        if (!b.is_number_unsigned() && !(b.is_number_integer() && b.get<std::int64_t>() >= 0)) {
          ok = false;
          break;
        }
        auto v = b.get<std::uint64_t>();
        if (v > 255) {
          ok = false;
          break;
        }
        data.push_back(static_cast<std::uint8_t>(v));
      }
    }
    if (!ok)
      return std::unexpected(MessageError{MessageFault::BadBytes, id, token,
                                          fmt::format("invalid IPC message: the bytes payload of command {} is not a "
                                                      "list of bytes",
                                                      *cmd)});
    // Handlers receive the bytes as a JSON binary value in place of an object.
    call.args = Json::binary(std::move(data));
    return call;
  }

  auto args = msg.find("args");
  if (args != msg.end() && !args->is_null()) {
    // Any other non-null type, such as an array or a string, is refused with a text that names the
    // command and describes what was sent.
    if (!args->is_object())
      return std::unexpected(MessageError{MessageFault::ArgsNotObject, id, token,
                                          fmt::format("invalid args for command `{}`: the arguments must be a JSON "
                                                      "object, not {}",
                                                      *cmd, describe_json(*args))});
    call.args = *args;
  }
  return call;
}

std::string json_for_script(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

// For example, id 7, ok true and value {"a":1} give
// window.__VDH_IPC__&&window.__VDH_IPC__.answer(7,true,{"a":1}); the guard makes the script do
// nothing on a page without the bridge.
std::string answer_script(std::uint64_t id, bool ok, const Json& value) {
  return fmt::format("window.__VDH_IPC__&&window.__VDH_IPC__.answer({},{},{});", id, ok ? "true" : "false",
                     json_for_script(value));
}

std::string event_script(std::string_view event, const Json& payload) {
  // The event name is JSON-encoded as a quoted string, so any name becomes a valid literal.
  return fmt::format("window.__VDH_IPC__&&window.__VDH_IPC__.emit({},{});", json_for_script(Json(std::string(event))),
                     json_for_script(payload));
}

std::string bridge_script(std::string_view token, const Json& page_settings) {
  std::string script(kBridgeScript);
  const std::string_view marker = "@TOKEN@";
  // Each placeholder occurs once in the script, so replacing its first occurrence fills it. The
  // values go in as JSON, so the token arrives quoted.
  script.replace(script.find(marker), marker.size(), json_for_script(Json(std::string(token))));
  const std::string_view read = "@ASSET_READ@";
  script.replace(script.find(read), read.size(), json_for_script(Json(std::string(kAssetReadCommand))));
  const std::string_view settings = "@SETTINGS@";
  // Settings that are not an object are replaced by {}, so the page always sees an object.
  script.replace(script.find(settings), settings.size(),
                 json_for_script(page_settings.is_object() ? page_settings : Json::object()));
  return script;
}

// The token is drawn once per Bridge and stays fixed for its lifetime.
Bridge::Bridge(Rights rights, Post post) : rights_(std::move(rights)), post_(std::move(post)), token_(random_token()) {}

void Bridge::on_message(std::string_view label, std::string_view page_uri, std::string_view text, const Eval& eval) {
  // Checks run in order: window and origin first, then the token, then whether the message can be
  // answered at all. Failing the first two counts as refused and failing the third as dropped;
  // none of these gets a reply.
  if (!page_has_rights(rights_, label, page_uri)) {
    ++refused_;
    return;
  }
  auto parsed = parse_message(text);
  // A malformed message is judged by the token it carried. Text that is not JSON carries none, so
  // it counts as refused before any error text could be sent back.
  const std::string& token = parsed ? parsed->token : parsed.error().token;
  if (token != token_) {
    // Not written by our document-start script: a frame or page without rights.
    ++refused_;
    return;
  }
  if (!parsed && !parsed.error().id) {
    ++dropped_;
    return;
  }

  std::uint64_t id = parsed ? parsed->id : *parsed.error().id;
  // post and eval are captured by value, so the reply holds no reference into this call's frame.
  Post post = post_;
  auto deliver = [post, eval, id](bool ok, Json value) {
    std::string script = answer_script(id, ok, value);
    // The script is not run here: it is handed to post, and eval runs when post runs the closure.
    post([eval, script = std::move(script)] { eval(script); });
  };
  Reply reply([deliver](const Json& v) { deliver(true, v); },
              [deliver](const std::string& t) { deliver(false, Json(t)); });

  // A malformed message with a usable id is answered with a rejection carrying the parse error
  // text.
  if (!parsed) return reply.reject(parsed.error().text);

  const Call& call = *parsed;
  try {
    // Reserved names are matched before the handler, so the handler never sees window-operation or
    // asset-read calls.
    if (std::string_view(call.command).starts_with(kWindowOpPrefix)) return run_window_op(label, call, reply);
    if (call.command == kAssetReadCommand) return read_asset(call, reply);
    // The handler returns false for a command it does not know, and a missing handler counts the
    // same way; either gives "Command x not found".
    bool known = handler_ && handler_(call.command, call.args, reply);
    if (!known) reply.reject(fmt::format("Command {} not found", call.command));
  } catch (const std::exception& e) {
    reply.reject(e.what());
  } catch (...) {
    reply.reject(fmt::format("command {} failed", call.command));
  }
}

void Bridge::run_window_op(std::string_view label, const Call& call, const Reply& reply) {
  // The operation is the command name after the prefix and must be one of the granted operations.
  // With no window_ops_ installed, every operation is refused.
  std::string_view op = std::string_view(call.command).substr(kWindowOpPrefix.size());
  const auto& granted = rights_.window_ops;
  if (std::find(granted.begin(), granted.end(), op) == granted.end() || !window_ops_)
    return reply.reject(fmt::format("{} not allowed on window \"{}\"", call.command, label));
  auto r = window_ops_(label, op, call.args);
  if (!r) return reply.reject(r.error().text());
  // A successful operation resolves with null.
  reply.resolve(nullptr);
}

void Bridge::read_asset(const Call& call, const Reply& reply) {
  auto url = json_string(call.args, "url");
  if (!url) return reply.reject(fmt::format("invalid args `url` for command `{}`: expected a text", call.command));
  // Only addresses under the page origin that pass asset_path_for_uri can be read. Any failure,
  // whether from the address, a missing callback or an unknown file, gives the same rejection.
  auto path = asset_path_for_uri(*url);
  std::optional<std::string> bytes;
  if (path && assets_) bytes = assets_(*path);
  if (!bytes) return reply.reject(fmt::format("no embedded file at {}", *url));
  // Base64 needs 4 characters for each started group of 3 bytes, so 5 bytes give 4 * ((5 + 2) / 3)
  // = 8 characters. The string is then cut to the count EVP_EncodeBlock returns, and the page's
  // bufferOf decodes it with atob.
  std::string out(4 * ((bytes->size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
  out.resize(static_cast<std::size_t>(n));
  reply.resolve(Json(std::move(out)));
}

}  // namespace vdh::shell
