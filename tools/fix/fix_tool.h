// The orvo-fix command: print, encode and check FIX messages. Kept apart from main() so that the
// tests run it in process, with their own streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvo_fix_tool {

/// Exit statuses: every message valid, some not, a usage error (bad arguments, an input or
/// dictionary that cannot be read).
enum Status { kAllValid = 0, kSomeInvalid = 1, kUsageError = 2 };

/// Runs `orvo-fix args...` (args without the program's name). in is the standard input, read
/// when no FILE (or "-") is given; out receives the output, err the errors, each naming the file
/// and the byte offset. Streams must be binary (no line-ending translation).
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

}  // namespace orvo_fix_tool
