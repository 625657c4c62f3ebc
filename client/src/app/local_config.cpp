// Reading and writing the "cfg" file. The reader is a SAX handler so that a key given twice (which
// a DOM parser would silently collapse) is refused, and so that coordinates are converted from their
// decimal text straight to float without a detour through double.
#include "app/local_config.hpp"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "atomic_file.hpp"
#include "lib.hpp"
#include "secret/secret_protection.hpp"

namespace client {

namespace {

constexpr std::string_view kLogTarget = "client::app";

// Checks each multi-byte sequence against UTF-8: the lead byte fixes its length of 2 to 4, every
// continuation byte must be 10xxxxxx, and the decoded code point must use its shortest form, not
// exceed U+10FFFF and not be a UTF-16 surrogate. Example: C0 80 decodes to 0 in two bytes and is
// refused as overlong.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + len > s.size()) return false;
    for (std::size_t j = 1; j < len; ++j) {
      const auto cc = static_cast<unsigned char>(s[i + j]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Where the value being read belongs.
enum class Slot { Root, Window, WindowX, WindowY, Key, Pid, Ignored };

// Each callback returns false to stop the parse; fail records the reason and result() reports it.
// The stack holds one frame per open object or array.
class ConfigReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return scalar(/*is_null=*/true, nullptr); }
  bool boolean(bool) override { return scalar(false, nullptr); }
  bool binary(binary_t&) override { return scalar(false, nullptr); }
  bool string(string_t& s) override { return scalar(false, &s); }

  // Integers become floats; a large one such as 16777217 rounds to the nearest float, 16777216.
  bool number_integer(number_integer_t v) override { return number(static_cast<float>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(static_cast<float>(v)); }
  bool number_float(number_float_t, const string_t& text) override {
    const Slot s = slot();
    // Only window sizes need the exact text; any other float is passed as 0 just to decide between
    // ignoring it and refusing its type.
    if (s != Slot::WindowX && s != Slot::WindowY) return number(0.0f);
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars refuses text a float cannot hold, such as 1e40, and text it does not read to the
    // end.
    if (ec != std::errc{} || end != text.data() + text.size()) return fail("window size is out of range");
    return number(v);
  }

  bool start_object(std::size_t) override {
    switch (slot()) {
      // Root is reported only with an empty stack, that is for the outermost value.
      case Slot::Root: stack_.push_back({Role::Root}); return true;
      case Slot::Window: stack_.push_back({Role::Window}); window_seen_ = true; return true;
      // Objects under unknown keys get an Other frame, whose keys all map to Ignored, so their
      // whole content is skipped.
      case Slot::Ignored: stack_.push_back({Role::Other}); return true;
      // An object given for key, pid, x or y is a type error.
      default: return wrong_type();
    }
  }
  bool key(string_t& k) override {
    Frame& top = stack_.back();
    // Keys are checked per object, so "x" may appear in the root and in window, but a key twice in
    // one object stops the parse.
    if (!top.keys.insert(k).second) return fail(fmt::format("duplicate key \"{}\"", k));
    top.current_key = k;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    // Arrays are accepted only where the value is ignored; their elements see an Array frame and
    // are ignored too.
    if (slot() != Slot::Ignored) return wrong_type();
    stack_.push_back({Role::Array});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The parser's message quotes the last token it read, which may be part of the login key:
    // keep the description, drop the quote.
    std::string message = ex.what();
    if (const auto cut = message.find("; last read:"); cut != std::string::npos) message.resize(cut);
    return fail(std::move(message));
  }

  // Checks that what was read is a whole configuration.
  common::expected<LocalConfig, std::string> result() {
    // A parse error wins over the missing-field checks, since a stopped parse may not have reached
    // the later fields.
    if (!error_.empty()) return common::unexpected(error_);
    if (!window_seen_) return common::unexpected(std::string("missing \"window\""));
    if (!x_seen_) return common::unexpected(std::string("\"window\" lacks \"x\""));
    if (!y_seen_) return common::unexpected(std::string("\"window\" lacks \"y\""));
    return cfg_;
  }

 private:
  enum class Role { Root, Window, Other, Array };
  struct Frame {
    Role role;
    std::set<std::string> keys{};
    std::string current_key{};
  };

  // The slot comes from the innermost frame and the key just read in it; only the root and window
  // objects have keys that matter.
  Slot slot() const {
    if (stack_.empty()) return Slot::Root;
    const Frame& top = stack_.back();
    if (top.role == Role::Root) {
      if (top.current_key == "window") return Slot::Window;
      if (top.current_key == "key") return Slot::Key;
      if (top.current_key == "pid") return Slot::Pid;
    } else if (top.role == Role::Window) {
      if (top.current_key == "x") return Slot::WindowX;
      if (top.current_key == "y") return Slot::WindowY;
    }
    return Slot::Ignored;
  }

  bool scalar(bool is_null, std::string* text) {
    const Slot s = slot();
    if (s == Slot::Ignored) return true;
    // key and pid take a string or null, null clearing the field; a boolean or binary value falls
    // through to the type error.
    if ((s == Slot::Key || s == Slot::Pid) && (is_null || text != nullptr)) {
      auto& field = s == Slot::Key ? cfg_.key : cfg_.pid;
      if (text != nullptr) field = std::move(*text);
      else field.reset();
      return true;
    }
    // Also reached for a scalar at the top level or given as window, which wrong_type words
    // accordingly.
    return wrong_type();
  }

  bool number(float v) {
    switch (slot()) {
      case Slot::Ignored: return true;
      // The seen flags let result() tell a missing coordinate from one equal to 0.
      case Slot::WindowX: cfg_.window.x = v; x_seen_ = true; return true;
      case Slot::WindowY: cfg_.window.y = v; y_seen_ = true; return true;
      default: return wrong_type();
    }
  }

  bool wrong_type() {
    switch (slot()) {
      case Slot::Root: return fail("the configuration is not a JSON object");
      case Slot::Window: return fail("\"window\" is not an object");
      case Slot::WindowX:
      case Slot::WindowY: return fail("window size is not a number");
      // Only key and pid reach here, so the frame on top is the root and its current key names the
      // field.
      default: return fail(fmt::format("\"{}\" is neither a string nor null", stack_.back().current_key));
    }
  }

  bool fail(std::string message) {
    // Only the first failure is kept; later calls leave its message in place.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  std::vector<Frame> stack_;
  LocalConfig cfg_;
  bool window_seen_ = false;
  bool x_seen_ = false;
  bool y_seen_ = false;
  std::string error_;
};

// Shortest text that reads back as the same float, always with a fractional part or exponent.
std::string format_float(float v) {
  // fmt's default float format is the shortest text that reads back the same; 800 gives "800",
  // which becomes "800.0", while "1e+20", "nan" and "inf" already hold one of the letters searched
  // for.
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string json_string(const std::string& s) {
  // The replace handler swaps invalid UTF-8 bytes for U+FFFD instead of throwing, and ensure_ascii
  // false keeps other characters as they are.
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string stored_key(const std::optional<std::string>& key) {
  if (!key) return "null";
  // The key is written only in protected form.
  auto sealed = platform::secret::protect(*key);
  if (!sealed) {
    // Never fall back to writing the key in the clear: the player logs in again instead.
    common::logging::error(kLogTarget, "Unable to protect the login key, not storing it: {}", sealed.error());
    return "null";
  }
  return json_string(*sealed);
}

}  // namespace

common::expected<LocalConfig, std::string> parse_local_config(std::string_view text) {
  // Invalid bytes anywhere, even inside strings, reject the whole text before parsing starts.
  if (!is_valid_utf8(text)) return common::unexpected(std::string("the text is not valid UTF-8"));
  ConfigReader reader;
  // Strict mode refuses anything after the first complete value; the outcome is read from the
  // reader through result() rather than from this call.
  nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                            /*strict=*/true);
  auto cfg = reader.result();
  // A key not in protected form is taken as plain text; a protected key that fails to unprotect is
  // dropped with a warning while window and pid are kept.
  if (cfg && cfg->key && platform::secret::is_protected(*cfg->key)) {
    auto plain = platform::secret::unprotect(*cfg->key);
    if (plain) {
      cfg->key = std::move(*plain);
    } else {
      common::logging::warn(kLogTarget, "Ignoring the stored login key: {}", plain.error());
      cfg->key.reset();
    }
  }
  return cfg;
}

std::string serialise_local_config(const LocalConfig& cfg) {
  // Doubled braces are literal braces in fmt; the key goes through stored_key, so it is written as
  // null or protected, never plain.
  return fmt::format(
      "{{\n"
      "  \"window\": {{\n"
      "    \"x\": {},\n"
      "    \"y\": {}\n"
      "  }},\n"
      "  \"key\": {},\n"
      "  \"pid\": {}\n"
      "}}",
      format_float(cfg.window.x), format_float(cfg.window.y), stored_key(cfg.key),
      cfg.pid ? json_string(*cfg.pid) : std::string("null"));
}

LocalConfig load_local_config(const std::filesystem::path& path) {
  const auto bytes = common::read_file(path);
  // A missing or unreadable file gives the defaults without a log line.
  if (!bytes) return {};
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Invalid UTF-8 also gives the defaults here, before parsing and without logging.
  if (!is_valid_utf8(text)) return {};
  auto cfg = parse_local_config(text);
  if (!cfg) {
    common::logging::error(kLogTarget, "Invalid local cfg file, using defaults: {}", cfg.error());
    return {};
  }
  return std::move(*cfg);
}

common::expected<void, std::error_code> save_local_config(const std::filesystem::path& path,
                                                          const LocalConfig& cfg) {
  // The error is logged and also returned, so the caller can react to it.
  auto written = common::write_file_atomic(path, serialise_local_config(cfg));
  if (written) {
    common::logging::debug(kLogTarget, "Write local cfg");
  } else {
    common::logging::error(kLogTarget, "Error writing local cfg file: {}", written.error().message());
  }
  return written;
}

}  // namespace client
