#include "fix/fix_tool.h"

#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "fix/input_splitter.h"
#include "fix/oneline.h"
#include "fix/store_command.h"
#include "orvo/fix/check.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/dictionary.h"
#include "orvo/fix/named_form.h"
#include "orvo/message.h"
#include "orvo/version.h"

namespace orvo_fix_tool {

using orvo::fix::Dictionary;
using orvo::fix::Result;

namespace {

constexpr const char* kUsage =
    "usage: orvo-fix print [--dict FILE [--transport-dict FILE]] [--oneline|--names] [FILE...]\n"
    "       orvo-fix encode [FILE]\n"
    "       orvo-fix check [--dict FILE [--transport-dict FILE]] [--strict] [FILE...]\n"
    "       orvo-fix store check|repair [--next-out N] [--next-in N] [--unsent-from N] DIR\n"
    "       orvo-fix --version | COMMAND --help\n"
    "Reads FIX messages (raw, back to back or one a line, or one a line with \"|\" for SOH,\n"
    "wherever they start in a line of a log) from the FILEs or standard input. print writes each\n"
    "as text, with --oneline as one line of tag=value fields separated by \"|\" (binary values\n"
    "as hex:...), or with --names one field a line with the dictionary's names, groups indented;\n"
    "encode turns --oneline lines back into wire bytes; check validates each message and counts\n"
    "them. --dict reads a QuickFIX-format dictionary (without it, the built-in one of each\n"
    "message's version), and --transport-dict FIXT.1.1's transport file beside an application\n"
    "--dict. store checks the FIX transport's session stores under DIR, or repairs a damaged one\n"
    "from what is whole. print and check keep fields and message types the dictionary does not\n"
    "know, and an unknown field in a group's entry ends the group, unless told otherwise (see\n"
    "their --help).\n"
    "Exit status: 0 all messages valid, 1 some not, 2 usage error.\n";

constexpr const char* kPrintHelp =
    "usage: orvo-fix print [--dict FILE [--transport-dict FILE]] [--oneline|--names] [FILE...]\n"
    "Prints each FIX message of the FILEs (or standard input, also for \"-\") as the message\n"
    "model renders it, as it arrives (a log being written prints as it grows). Messages are\n"
    "found wherever they start in a line: raw, or with \"|\" for SOH, as the FIX transport's\n"
    "message log and QuickFIX's logs hold them; the text around them (timestamps, event lines)\n"
    "is skipped, and counted once on standard error.\n"
    "  --dict FILE       a QuickFIX-format XML data dictionary (default: the built-in one of each\n"
    "                    message's BeginString)\n"
    "  --transport-dict FILE  FIXT.1.1's transport dictionary beside an application --dict\n"
    "  --oneline         every field in wire order as tag=value separated by \"|\", data and\n"
    "                    values holding \"|\" or line breaks as hex:...; encode reads it back\n"
    "  --names           one field a line with the dictionary's names for it and its value,\n"
    "                    groups indented by nesting\n";

// What print and check take alike: how the decoder meets what the dictionary does not know.
constexpr const char* kDecodeOptionsHelp =
    "  --refuse-unknown-fields  a field the dictionary does not know (user-defined ones aside)\n"
    "                    makes the message invalid (default: kept as a text field)\n"
    "  --refuse-user-defined-fields  the same for user-defined fields, tags 5000-9999 and\n"
    "                    20000-39999\n"
    "  --refuse-unknown-messages  a message type the dictionary does not know is invalid\n"
    "                    (default: read, its groups as any message's of the same count field)\n"
    "  --unknown-fields-stay-in-groups  an unknown field in a group's entry stays in the entry\n"
    "                    (default: it ends the group)\n";

constexpr const char* kPrintHelpEnd =
    "Faults are written to standard error as FILE:OFFSET: reason. Exit status: 0 all messages\n"
    "valid, 1 some not, 2 usage error.\n";

constexpr const char* kEncodeHelp =
    "usage: orvo-fix encode [FILE]\n"
    "Turns one-line messages (tag=value separated by \"|\", as print --oneline writes them)\n"
    "back into FIX wire bytes on standard output. BodyLength (9) and CheckSum (10) are computed\n"
    "afresh, a data field's length from its data; every other field goes out as given.\n"
    "Exit status: 0 every line encoded, 1 some not (each named on standard error), 2 usage\n"
    "error.\n";

constexpr const char* kCheckHelp =
    "usage: orvo-fix check [--dict FILE [--transport-dict FILE]] [--strict] [FILE...]\n"
    "Checks each FIX message of the FILEs (or standard input), found as print finds them: one\n"
    "line per invalid message, FILE:OFFSET: reason, then \"N passed, M failed\".\n"
    "  --dict FILE       a QuickFIX-format XML data dictionary (default: the built-in ones)\n"
    "  --transport-dict FILE  FIXT.1.1's transport dictionary beside an application --dict\n"
    "  --strict          also its required fields (the header's too, in each group entry) and\n"
    "                    the values of its enumerated fields, against the dictionary\n";

constexpr const char* kCheckHelpEnd =
    "Exit status: 0 all messages valid, 1 some not, 2 usage error.\n";

struct Options {
  std::string command;
  std::optional<std::string> dictionary_file;
  std::optional<std::string> transport_file;
  bool oneline = false;
  bool names = false;
  bool strict = false;
  orvo::fix::DecodeOptions decoding;
  std::vector<std::string> files;
};

int usage_error(std::ostream& err, const std::string& message) {
  err << "orvo-fix: " << message << '\n' << kUsage;
  return kUsageError;
}

// "stdin:120: empty value (tag 58)"; the tag is left out where the reason names it already
// ("bad CheckSum (10)").
void report(std::ostream& to, const std::string& name, std::uint64_t offset, const Result& r) {
  const std::string_view reason = r.reason();
  to << name << ':' << offset << ": " << reason;
  if (r.tag != 0 && reason.find("(" + std::to_string(r.tag) + ")") == std::string_view::npos)
    to << " (tag " << r.tag << ')';
  to << '\n';
}

// One input: a named file, or standard input for "-".
class Input {
 public:
  Input(const std::string& file, std::istream& standard_input) {
    if (file == "-") {
      stream_ = &standard_input;
      name_ = "stdin";
    } else {
      file_ = std::make_unique<std::ifstream>(file, std::ios::binary);
      stream_ = file_.get();
      name_ = file;
    }
  }
  bool good() const { return stream_->good(); }
  const std::string& name() const { return name_; }
  // The next piece of the input: up to and with the next newline, so that a growing log is
  // handled line by line. False at the end.
  bool read(std::string& piece) {
    piece.clear();
    if (!std::getline(*stream_, piece)) return false;
    if (!stream_->eof()) piece.push_back('\n');
    return true;
  }

 private:
  std::unique_ptr<std::ifstream> file_;
  std::istream* stream_ = nullptr;
  std::string name_;
};

class Tool {
 public:
  Tool(const Options& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int run(std::istream& in) {
    if (options_.dictionary_file && !load_dictionary()) return kUsageError;
    std::vector<std::string> files = options_.files;
    if (files.empty()) files.push_back("-");
    if (options_.command == "encode") {
      if (files.size() > 1) return usage_error(err_, "encode takes one FILE at most");
      return encode(files.front(), in);
    }
    for (const std::string& file : files) {
      Input input(file, in);
      if (!input.good()) return cannot_read(file);
      scan(input);
    }
    if (options_.command == "check") out_ << passed_ << " passed, " << failed_ << " failed\n";
    out_.flush();
    return failed_ == 0 ? kAllValid : kSomeInvalid;
  }

 private:
  bool load_dictionary() {
    if (!Dictionary::can_load_xml()) {
      usage_error(err_, "--dict: this build reads no XML dictionaries");
      return false;
    }
    orvo::fix::DictionaryResult loaded =
        options_.transport_file
            ? Dictionary::load_files(*options_.transport_file, *options_.dictionary_file)
            : Dictionary::load_file(*options_.dictionary_file);
    if (!loaded) {
      // "orvo-fix: venue.xml:12: <reason>", the file named once.
      std::string file = *options_.dictionary_file;
      if (options_.transport_file && loaded.error.compare(0, options_.transport_file->size() + 2,
                                                          *options_.transport_file + ": ") == 0) {
        file = *options_.transport_file;
      }
      std::string_view reason = loaded.error;
      if (reason.compare(0, file.size() + 2, file + ": ") == 0)
        reason.remove_prefix(file.size() + 2);
      err_ << "orvo-fix: " << file;
      if (loaded.line != 0) err_ << ':' << loaded.line;
      err_ << ": " << reason << '\n';
      return false;
    }
    dictionary_ = std::move(loaded.dictionary);
    return true;
  }

  int cannot_read(const std::string& file) {
    err_ << "orvo-fix: " << file << ": cannot be read\n";
    return kUsageError;
  }

  void scan(Input& input) {
    InputSplitter splitter(dictionary_ ? &*dictionary_ : nullptr);
    std::uint64_t skipped = 0;
    std::string piece;
    InputMessage message;
    for (bool more = true; more;) {
      more = input.read(piece);
      if (more) {
        splitter.feed(piece);
      } else {
        splitter.finish();
      }
      while (splitter.next(message)) {
        if (message.skipped != 0) {
          skipped += message.skipped;
          continue;
        }
        handle(input.name(), message);
      }
    }
    // Text around the messages (a log's timestamps, its event lines) is no fault; it is told once.
    if (skipped != 0) {
      err_ << input.name() << ": skipped " << skipped << " bytes of text outside FIX messages\n";
    }
  }

  const Dictionary& dictionary_of(const std::string& wire) const {
    if (dictionary_) return *dictionary_;
    const std::size_t end = wire.find('\x01');
    const Dictionary* builtin = Dictionary::builtin(
        std::string_view(wire).substr(2, end == std::string::npos ? 0 : end - 2));
    return builtin ? *builtin : Dictionary::fix44();
  }

  // The dictionary of the message's layout: over FIXT.1.1, FIX 5.0 SP2's for an application
  // message.
  const Dictionary& application_of(const std::string& wire) const {
    const Dictionary& d = dictionary_of(wire);
    if (&d != &Dictionary::fixt11()) return d;
    const std::size_t type = wire.find(
        "\x01"
        "35=");
    const std::size_t end = type == std::string::npos ? type : wire.find('\x01', type + 4);
    const bool session = end != std::string::npos &&
                         d.message(std::string_view(wire).substr(type + 4, end - type - 4));
    return session ? d : Dictionary::fix50sp2();
  }

  void handle(const std::string& name, const InputMessage& message) {
    Result r = message.error;
    if (r && options_.oneline) {
      text_.clear();
      r = write_oneline(message.wire, dictionary_of(message.wire), text_);
      if (r) out_ << text_ << std::flush;
    } else if (r) {
      UniversalMessage decoded;
      r = dictionary_ ? orvo::fix::decode(message.wire, *dictionary_, options_.decoding, decoded)
                      : orvo::fix::decode(message.wire, options_.decoding, decoded);
      if (r && options_.command == "print" && options_.names) {
        text_.clear();
        r = orvo::fix::write_named(message.wire, application_of(message.wire), text_);
        if (r) out_ << text_ << '\n' << std::flush;
      } else if (r && options_.command == "print") {
        decoded.printState(out_);
      }
      if (r && options_.strict && !strict_check(name, message, decoded)) return;
    }
    if (r) {
      ++passed_;
      return;
    }
    ++failed_;
    report(options_.command == "check" ? out_ : err_, name, message.offset + r.offset, r);
  }

  // The message's required fields and enumerated values; false, with its problems reported, when
  // it has any.
  bool strict_check(const std::string& name, const InputMessage& message,
                    const UniversalMessage& decoded) {
    orvo::fix::CheckOptions options;
    options.header = true;
    const Dictionary& dictionary = application_of(message.wire);
    auto checker = checkers_.find(&dictionary);
    if (checker == checkers_.end()) {
      checker = checkers_.emplace(&dictionary, orvo::fix::MessageChecker(dictionary)).first;
    }
    const std::vector<orvo::fix::FieldProblem> problems = checker->second.check(decoded, options);
    if (problems.empty()) return true;
    ++failed_;
    for (const orvo::fix::FieldProblem& p : problems) {
      out_ << name << ':' << message.offset << ": " << p.text << '\n';
    }
    return false;
  }

  int encode(const std::string& file, std::istream& in) {
    Input input(file, in);
    if (!input.good()) return cannot_read(file);
    std::string line;
    std::string wire;
    std::uint64_t offset = 0;
    bool failed = false;
    while (input.read(line)) {
      const std::uint64_t line_offset = offset;
      offset += line.size();
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      wire.clear();
      const Result r = encode_oneline(line, nullptr, wire);
      if (!r) {
        report(err_, input.name(), line_offset + r.offset, r);
        failed = true;
        continue;
      }
      out_.write(wire.data(), static_cast<std::streamsize>(wire.size()));
    }
    out_.flush();
    return failed ? kSomeInvalid : kAllValid;
  }

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::optional<Dictionary> dictionary_;
  std::map<const Dictionary*, orvo::fix::MessageChecker> checkers_;  // --strict's, made once
  std::string text_;
  std::size_t passed_ = 0;
  std::size_t failed_ = 0;
};

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  if (args.empty()) return usage_error(err, "no command given");
  if (args[0] == "--help" || args[0] == "-h") {
    out << kUsage;
    return kAllValid;
  }
  if (args[0] == "store") return run_store({args.begin() + 1, args.end()}, out, err);
  if (args[0] == "--version") {
    out << "orvo-fix " << ORVO_VERSION_STRING << " (liborvo " << orvo::libraryVersionString()
        << ")\n";
    return kAllValid;
  }
  Options options;
  options.command = args[0];
  if (options.command != "print" && options.command != "encode" && options.command != "check")
    return usage_error(err, "unknown command '" + options.command + "'");
  bool only_files = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (only_files || a == "-" || a.empty() || a[0] != '-') {
      options.files.push_back(a);
    } else if (a == "--") {
      only_files = true;
    } else if (a == "--dict" && options.command != "encode") {
      if (i + 1 == args.size()) return usage_error(err, "--dict needs a FILE");
      options.dictionary_file = args[++i];
    } else if (a == "--transport-dict" && options.command != "encode") {
      if (i + 1 == args.size()) return usage_error(err, "--transport-dict needs a FILE");
      options.transport_file = args[++i];
    } else if (a == "--oneline" && options.command == "print") {
      options.oneline = true;
    } else if (a == "--names" && options.command == "print") {
      options.names = true;
    } else if (a == "--strict" && options.command == "check") {
      options.strict = true;
    } else if (a == "--help" || a == "-h") {
      if (options.command == "encode") {
        out << kEncodeHelp;
      } else {
        const bool print = options.command == "print";
        out << (print ? kPrintHelp : kCheckHelp) << kDecodeOptionsHelp
            << (print ? kPrintHelpEnd : kCheckHelpEnd);
      }
      return kAllValid;
    } else if (a == "--refuse-unknown-fields" && options.command != "encode") {
      options.decoding.unknown_fields = orvo::fix::Unknown::refuse;
    } else if (a == "--refuse-user-defined-fields" && options.command != "encode") {
      options.decoding.user_defined_fields = orvo::fix::Unknown::refuse;
    } else if (a == "--refuse-unknown-messages" && options.command != "encode") {
      options.decoding.unknown_messages = orvo::fix::Unknown::refuse;
    } else if (a == "--unknown-fields-stay-in-groups" && options.command != "encode") {
      options.decoding.unknown_in_group = orvo::fix::UnknownInGroup::stay_in_entry;
    } else {
      return usage_error(err, "unknown option '" + a + "' for " + options.command);
    }
  }
  if (options.oneline && options.names) return usage_error(err, "--oneline or --names, not both");
  if (options.transport_file && !options.dictionary_file) {
    return usage_error(err, "--transport-dict needs --dict, the application dictionary");
  }
  return Tool(options, out, err).run(in);
}

}  // namespace orvo_fix_tool
