// Session settings through the C interface, each by key or from a session file.
#include <fstream>
#include <sstream>
#include <string>

#include "c/c_handles.h"

using orvo::c::Settings;

namespace {

std::string lowered(const char* text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Splits a session file where the lines set by key go: at the end of its [SESSION] section.
void split(const std::string& file, Settings& out) {
  std::string lower = lowered(file.c_str());
  std::size_t session = lower.rfind("[session]");
  std::size_t end = session == std::string::npos ? file.size() : lower.find("\n[", session);
  end = end == std::string::npos ? file.size() : end + 1;
  out.head = file.substr(0, end);
  if (!out.head.empty() && out.head.back() != '\n') out.head += '\n';
  out.tail = file.substr(end);
}

int read_into(const std::string& text, const char* origin, orvo_settings** out) {
  auto settings = std::make_unique<Settings>();
  split(text, *settings);
  orvo::fix::ClientSettings::from_text(text, origin);  // refuses what does not read
  *out = orvo::c::out(settings.release());
  return ORVO_OK;
}

}  // namespace

std::string Settings::text() const {
  std::string all = head;
  for (const auto& line : lines) all += line.second + "\n";
  return all + tail;
}

orvo::fix::ClientSettings Settings::read() const {
  orvo::fix::ClientSettings settings = orvo::fix::ClientSettings::from_text(text(), "settings");
  if (url_set) settings.url = url;
  settings.password = password;
  return settings;
}

using orvo::c::fail;
using orvo::c::guarded;

extern "C" {

orvo_settings* ORVO_C_CALL orvo_settings_new(void) {
  try {
    return orvo::c::out(new Settings);
  } catch (...) {
    orvo::c::caught();
    return nullptr;
  }
}

int ORVO_C_CALL orvo_settings_read_file(const char* path, orvo_settings** out) {
  return guarded([&] {
    if (path == nullptr || out == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_settings_read_file needs a path and a place");
    }
    *out = nullptr;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) return fail(ORVO_ERROR_SETTINGS, std::string(path) + ": cannot be read");
    return read_into(text.str(), path, out);
  });
}

int ORVO_C_CALL orvo_settings_read_text(const char* text, orvo_settings** out) {
  return guarded([&] {
    if (text == nullptr || out == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_settings_read_text needs a text and a place");
    }
    *out = nullptr;
    return read_into(text, "settings", out);
  });
}

int ORVO_C_CALL orvo_settings_set(orvo_settings* c_settings, const char* key, const char* value) {
  auto* settings = orvo::c::in(c_settings);
  return guarded([&] {
    if (settings == nullptr || key == nullptr || value == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_settings_set needs settings, a key and a value");
    }
    const std::string name = lowered(key);
    if (name == "url") {
      settings->url = value;
      settings->url_set = true;
      return static_cast<int>(ORVO_OK);
    }
    if (name == "password") {
      settings->password = value;
      return static_cast<int>(ORVO_OK);
    }
    const std::string line = std::string(key) + "=" + value;
    if (line.find('\n') != std::string::npos) {
      return fail(ORVO_ERROR_SETTINGS, "a setting's value is one line");
    }
    // The line alone shows what is wrong with it; the host and port are checked as a pair
    // when the session is made.
    try {
      orvo::fix::ClientSettings::from_text("[SESSION]\n" + line, "");
    } catch (const orvo::fix::ClientError& e) {
      const bool pair = name == "socketconnecthost" || name == "socketconnectport";
      std::string why = e.what();
      if (pair && why.find(" without ") != std::string::npos) why.clear();
      if (!why.empty()) {
        why = why.substr(why.find(": ") + 2);  // ":2: " gives no help here
        return fail(ORVO_ERROR_SETTINGS, "setting " + std::string(key) + ": " + why);
      }
    }
    for (auto& kept : settings->lines) {
      if (kept.first == name) {
        kept.second = line;
        return static_cast<int>(ORVO_OK);
      }
    }
    settings->lines.emplace_back(name, line);
    return static_cast<int>(ORVO_OK);
  });
}

void ORVO_C_CALL orvo_settings_free(orvo_settings* c_settings) {
  auto* settings = orvo::c::in(c_settings);
  delete settings;
}

}  // extern "C"
