// `orvo-fix store check|repair DIR`: the operator's look at the FIX transport's session stores
// under DIR (the FIX_STORE_DIR of a session), and the repair of a damaged one. Kept apart from
// the codec commands: it reads the store's files, not FIX messages.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvo_fix_tool {

/// Runs `orvo-fix store args...` (args after "store"). check lists each store under DIR as whole
/// or damaged, each fault with its file and byte; repair rewrites each damaged store from what
/// is whole (see the FIX transport's documentation). Exit status as fix_tool.h says: 0 every
/// store whole (or repaired), 1 some not, 2 a usage error or no store under DIR.
int run_store(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orvo_fix_tool
