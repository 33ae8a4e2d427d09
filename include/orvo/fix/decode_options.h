/// @file
/// DecodeOptions: what decoding does with what a venue sends beyond its dictionary. The defaults
/// keep whatever arrives that FIX's framing allows, as a counterpart of an unknown venue must;
/// a session that knows its venue's dictionary may refuse the rest.
///
/// A field is unknown when the dictionary has no field of its tag (a venue's own fields belong in
/// its dictionary: Dictionary::load_file). A message type is unknown when the dictionary has no
/// layout for it. The empty dictionary knows neither: refusing with it refuses everything.
///
/// Plain values, copied freely; no state.
///
/// Example:
/// @code
///   orvo::fix::DecodeOptions strict;
///   strict.unknown_fields = orvo::fix::Unknown::refuse;
///   strict.unknown_messages = orvo::fix::Unknown::refuse;
///   orvo::fix::Result r = orvo::fix::decode(wire, venue, strict, message);
///   if (r.error == orvo::fix::Error::unknown_field) std::printf("tag %d\n", r.tag);
/// @endcode
#pragma once

#include <cstdint>

namespace orvo::fix {

/// Whether decoding keeps what the dictionary does not know, or refuses the message.
enum class Unknown : std::uint8_t {
  keep,    ///< a field as a text field; a message type decoded without its own layout
  refuse,  ///< Error::unknown_field or Error::unknown_msg_type, at its byte and tag
};

/// Where an unknown field inside a repeating group's entry goes.
enum class UnknownInGroup : std::uint8_t {
  /// It ends the group: the entries read must then be as many as the count says, and the field
  /// is the message's (as FIX reads a field that is no member of the group).
  end_group,
  /// It stays in the entry, as a text field of it; the next delimiter starts the next entry and
  /// a known field that is no member of the group ends the group.
  stay_in_entry,
};

/// The choices, each with its default.
struct DecodeOptions {
  /// Unknown fields outside the user-defined ranges.
  Unknown unknown_fields = Unknown::keep;
  /// Unknown user-defined fields: tags 5000-9999 and 20000-39999.
  Unknown user_defined_fields = Unknown::keep;
  /// Message types the dictionary does not know: kept, they are decoded with their repeating
  /// groups rebuilt from any message's group of the same count tag (Dictionary::any_group).
  Unknown unknown_messages = Unknown::keep;
  UnknownInGroup unknown_in_group = UnknownInGroup::end_group;
};

/// Whether tag is in the user-defined ranges, 5000-9999 and 20000-39999.
constexpr bool is_user_defined_tag(int tag) noexcept {
  return (tag >= 5000 && tag <= 9999) || (tag >= 20000 && tag <= 39999);
}

}  // namespace orvo::fix
