/*
 * Builds the dictionary from small ones, each listing one group's fields, attached to a message
 * type under the group's count tag and first field.
 */
#include "request_groups.h"

#include <initializer_list>

namespace orvo_sim {
namespace {

FIX::DataDictionary entry(std::initializer_list<int> fields) {
  FIX::DataDictionary d;
  for (const int tag : fields) d.addField(tag);
  return d;
}

}  // namespace

std::shared_ptr<FIX::DataDictionary> requestGroups() {
  auto d = std::make_shared<FIX::DataDictionary>();
  // Parties (453), with their sub-identifiers (802).
  FIX::DataDictionary parties = entry({448, 447, 452, 802});
  // Nested before the loop below attaches parties to the order messages.
  parties.addGroup("", 802, 523, entry({523, 803}));
  // An instrument of NoRelatedSym (146).
  const FIX::DataDictionary instrument = entry({55, 65, 48, 22, 460, 461, 167, 200, 207, 15});
  for (const char* order : {"D", "F", "G"}) {
    d->addMsgType(order);
    d->addGroup(order, 453, 448, parties);
  }
  d->addMsgType("V");
  // A group is registered per message type, so these apply to market data requests alone.
  d->addGroup("V", 267, 269, entry({269}));
  d->addGroup("V", 146, 55, instrument);
  d->addGroup("V", 386, 336, entry({336, 625}));
  return d;
}

}  // namespace orvo_sim
