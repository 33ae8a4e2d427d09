// The repeating groups of the requests the simulator answers, as a QuickFIX data dictionary that
// holds groups only: QuickFIX parses a request's groups with it (two MDEntryType 269 entries are
// two entries, not a repeated tag) and, since it names no FIX version, checks nothing else.
#pragma once

#include <memory>

#include <quickfix/DataDictionary.h>

namespace orvo_sim {

std::shared_ptr<FIX::DataDictionary> requestGroups();

}  // namespace orvo_sim
