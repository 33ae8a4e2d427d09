/*
 * Checks or repairs the session stores under one directory and reports on each by its stem. The
 * arguments are parsed completely before the disk is touched, so a usage error changes nothing.
 * The stems found under the directory are then handled one by one, by inspection and describe()
 * for check or by repairStore() for repair. Library failures arrive as thrown GenericException
 * pointers, which message_of() turns into text and frees. Results go to out, errors to err, and
 * the worst outcome decides the exit status.
 */
#include "fix/store_command.h"

#include <algorithm>

#include <orvo/orvo.h>

#include <cstdint>
#include <optional>
#include <ostream>

#include "fix/fix_tool.h"
#include "session/store_check.h"

namespace orvo_fix_tool {
namespace {

using orvo::fix::transport::repairStore;
using orvo::fix::transport::StoreInspection;
using orvo::fix::transport::StorePaths;
using orvo::fix::transport::StoreRepair;

constexpr const char* kStoreUsage =
    "usage: orvo-fix store check DIR\n"
    "       orvo-fix store repair [--next-out N] [--next-in N] [--unsent-from N] DIR\n";

// Returns the status as well as printing, so that a caller can report and leave in one statement.
int store_usage(std::ostream& err, const std::string& message) {
  err << "orvo-fix: " << message << '\n' << kStoreUsage;
  return kUsageError;
}

// At most 19 digits are taken because the largest such number, 9999999999999999999, still fits in
// 64 bits, so stoull cannot throw out_of_range. Zero is refused, while leading zeros pass: "007"
// gives 7.
bool parse_seq(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::stoull(text);
  return value > 0;
}

// The message of a thrown GenericException*, which the catcher deletes.
std::string message_of(GenericException* e) {
  // Copied before the delete, since the text may belong to the exception.
  std::string text = e->getMessage() != nullptr ? e->getMessage() : "";
  delete e;
  return text;
}

void describe(const std::string& stem, const StoreInspection& found, std::ostream& out) {
  // The early return also guards the code below, which dereferences numbers unchecked and so
  // relies on a whole store having them.
  if (!found.whole()) {
    out << stem << ": damaged\n";
    for (const auto& fault : found.faults) out << "  " << fault.text() << '\n';
    return;
  }
  out << stem << ": whole: " << found.messages << (found.messages == 1 ? " message" : " messages")
      << ", next out " << found.numbers->nextOut << ", next in " << found.numbers->nextIn;
  if (found.numbers->unsentFrom != 0) out << ", unsent from " << found.numbers->unsentFrom;
  if (found.legacy) out << " (the earlier format, converted when a session opens it)";
  out << '\n';
}

}  // namespace

int run_store(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return store_usage(err, "store needs check or repair");
  // Looked for among all arguments before any is judged, so "repair --next-out --help" prints the
  // help instead of failing on the missing number.
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    out << kStoreUsage
        << "check lists each session store under DIR (a FIX_STORE_DIR) as whole or damaged, each\n"
           "fault with its file and byte; repair rewrites each damaged store from what is whole,\n"
           "its next sequence numbers given or taken from the store.\n"
           "Exit status: 0 every store whole (or repaired), 1 some not, 2 usage error or no store\n"
           "under DIR.\n";
    return kAllValid;
  }
  const std::string& command = args[0];
  if (command != "check" && command != "repair")
    return store_usage(err, "unknown store command '" + command + "'");
  // Filled once and passed unchanged to repairStore() for each stem, so a number given here
  // applies to the whole directory.
  StoreRepair repair;
  std::optional<std::string> directory;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (command == "repair" && (a == "--next-out" || a == "--next-in" || a == "--unsent-from")) {
      std::uint64_t value = 0;
      if (i + 1 == args.size() || !parse_seq(args[i + 1], value))
        return store_usage(err, a + " needs a sequence number");
      (a == "--next-out"  ? repair.nextOut
       : a == "--next-in" ? repair.nextIn
                          : repair.unsentFrom) = value;
      // Steps over the number, which would otherwise be taken as DIR.
      ++i;
    } else if (!a.empty() && a[0] == '-') {
      return store_usage(err, "unknown option '" + a + "' for store " + command.c_str());
    } else if (directory) {
      return store_usage(err, "store " + command + " takes one DIR");
    } else {
      directory = a;
    }
  }
  if (!directory) return store_usage(err, "store " + command + " needs a DIR");

  std::vector<std::string> stems;
  try {
    stems = orvo::fix::transport::storeStems(*directory);
  } catch (GenericException* e) {
    err << "orvo-fix: " << message_of(e) << '\n';
    return kUsageError;
  }
  if (stems.empty()) {
    err << "orvo-fix: " << *directory << ": no store there (no .seqnums or .body file)\n";
    return kUsageError;
  }
  bool all_whole = true;
  for (const std::string& stem : stems) {
    const StorePaths paths = StorePaths::of(*directory, stem);
    // Caught per store, so that one failure marks the run as kSomeInvalid and the remaining stems
    // are still handled.
    try {
      if (command == "check") {
        const StoreInspection found = orvo::fix::transport::inspectStore(paths, false);
        describe(stem, found, out);
        all_whole = all_whole && found.whole();
        continue;
      }
      const std::vector<std::string> done = repairStore(paths, repair);
      if (done.empty()) out << stem << ": whole, left as it is\n";
      if (!done.empty()) out << stem << ":\n";
      for (const std::string& line : done) out << "  " << line << '\n';
    } catch (GenericException* e) {
      err << "orvo-fix: " << stem << ": " << message_of(e) << '\n';
      all_whole = false;
    }
  }
  out.flush();
  return all_whole ? kAllValid : kSomeInvalid;
}

}  // namespace orvo_fix_tool
