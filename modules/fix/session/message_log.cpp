#include "message_log.h"

#include <orvo/orvo.h>

#include <filesystem>
#include <system_error>

#include <orvo/fix/named_form.h>
#include <orvo/fix/oneline.h>
#include <orvo/fix/timestamp.h>

#include "fix_codec.h"

namespace orvo::fix::transport {
namespace {

// Password, NewPassword, and RawData, which carries the logon's PIN.
bool masked(std::string_view tag) {
  return tag == "554" || tag == "925" || tag == "96";
}

}  // namespace

MessageLog::MessageLog(const std::string& directory, const std::string& stem, const FixCodec* names)
    : names_(names) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  const std::string path = (std::filesystem::path(directory) / (stem + ".messages.log")).string();
  if (!error) file_.reset(std::fopen(path.c_str(), "ab"));
  if (!file_) {
    throw new CommunicationException(("cannot open the message log " + path).c_str(), -1);
  }
}

void MessageLog::flush() {
  std::fflush(file_.get());
}

std::string MessageLog::render(std::string_view wire) {
  // The form orvo-fix print --oneline writes, without its hex escapes: orvo-fix print reads the
  // log back, a data field by its length.
  const std::size_t end = wire.find('\x01');
  const Dictionary* dictionary =
      Dictionary::builtin(wire.substr(2, end == std::string_view::npos ? 0 : end - 2));
  std::string text;
  orvo::fix::OnelineOptions options;
  options.hex_escapes = false;
  options.mask_secrets = true;
  if (!orvo::fix::write_oneline(wire, dictionary != nullptr ? *dictionary : Dictionary::fix44(),
                                text, options)) {
    return "(a message that cannot be shown: it does not read as FIX fields)";
  }
  text.pop_back();  // the line's end is the log's
  return text;
}

void MessageLog::write(char direction, std::string_view wire) {
  char time[orvo::fix::kTimestampBufferSize];
  line_.assign(
      time, orvo::fix::format_timestamp(orvo::fix::now(orvo::fix::TimePrecision::microseconds),
                                        orvo::fix::TimePrecision::microseconds, time, sizeof time));
  line_ += ' ';
  line_ += direction;
  line_ += ' ';
  line_ += render(wire);
  line_ += '\n';
  named_.clear();
  if (names_ != nullptr && orvo::fix::write_named(wire, names_->dictionaryOf(wire), named_)) {
    // "    OrdStatus(39)=FILLED(2)", a secret's value masked as on the wire line.
    for (std::size_t at = 0; at < named_.size();) {
      const std::size_t end = named_.find('\n', at);
      const std::string_view field(named_.data() + at, end - at);
      const std::size_t open = field.find('(');
      const std::size_t equals = field.find('=');
      const std::size_t tag = open != std::string_view::npos && open < equals ? open + 1 : 0;
      const std::size_t tag_end = tag != 0 ? field.find(')', tag) : equals;
      line_ += "    ";
      if (tag_end != std::string_view::npos && equals != std::string_view::npos &&
          masked(field.substr(tag, tag_end - tag))) {
        line_.append(field.substr(0, equals + 1));
        line_ += "***";
      } else {
        line_.append(field);
      }
      line_ += '\n';
      at = end + 1;
    }
  }
  std::fwrite(line_.data(), 1, line_.size(), file_.get());
}

}  // namespace orvo::fix::transport
