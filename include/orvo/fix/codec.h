/// @file
/// The message level: any IFieldGroup (a UniversalMessage, typically) to FIX wire bytes, and wire
/// bytes to a UniversalMessage.
///
/// Fields are named by their decimal tags ("35", "55"); names that are not decimal tags ("SID",
/// "RID") stay local and are not encoded. Encoding writes 8, 9 and 35 first, the rest of the
/// dictionary's standard header in its order, the body fields in ascending tag order, a list field
/// as a repeating group (its count, then each entry's fields in the dictionary's member order,
/// delimiter first), the trailer in the dictionary's order and 10 last. 9 and 10 are computed;
/// fields named "9" and "10" are ignored. A double is written in its shortest decimal form that
/// reads back as the same double ("1.2525"), integers in decimal, texts as they are, a binary
/// value (and any field the dictionary types as data) as a data field after its length field,
/// whose value is computed.
///
/// Decoding checks the framing strictly (see check_frame), reads the fields (see FieldReader),
/// rebuilds repeating groups, nested ones too, from the dictionary's layout of the message type
/// (for a type it does not know, from any message's group with that count tag) and checks that
/// each group has as many entries as its count says. A tag repeated outside a group, or a group's
/// field outside its group, is an error. Values are stored as text, exactly as on the wire (the
/// message model converts a text on read); data fields as binary. 8 and 35 are stored, 9 and 10
/// are not. Unknown tags are kept as text fields, and an unknown field inside a group's entry
/// ends the group, unless DecodeOptions say otherwise.
///
/// Neither throws for bad input or an unencodable message; both throw std::bad_alloc when memory
/// runs out.
/// Threads: the message is read or written by one thread at a time (its cursors move); the
/// dictionary may be shared. Each thread that decodes keeps the last few application message
/// shapes it decoded more than once (a message of each, up to 16 KiB of wire, eight shapes), and
/// makes a message of such a shape by copying the kept one with the new values: the result is
/// the same, faster and with fewer allocations. Session messages are never kept.
///
/// Example:
/// @code
///   UniversalMessage order(nullptr, "D");
///   order.setValue("8", "FIX.4.4");
///   order.setValue("11", "ORD-1");
///   std::string wire;
///   if (orvo::fix::Result r = orvo::fix::encode(order, orvo::fix::Dictionary::fix44(), wire); !r)
///     std::printf("tag %d: %s\n", r.tag, r.reason());
///   UniversalMessage back;
///   orvo::fix::Result d = orvo::fix::decode(wire, orvo::fix::Dictionary::fix44(), back);
/// @endcode
#pragma once

#include <string>
#include <string_view>

#include "orvo/fix/decode_options.h"
#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"
#include "orvo/fix/export.h"
#include "orvo/message.h"

namespace orvo::fix {

/// Appends the wire bytes of message to out. The BeginString is the message's field "8", else
/// the dictionary's. On failure out is left as it was and the result names the field.
ORVO_FIX_API Result encode(const IFieldGroup& message, const Dictionary& dictionary,
                           std::string& out);

/// Replaces out's contents with the one message in wire. When the dictionary has a BeginString,
/// the message's must be the same. The message's cursors stand on its first field and each
/// list's on its first entry, as in a copy. On failure out holds what was read before the fault.
ORVO_FIX_API Result decode(std::string_view wire, const Dictionary& dictionary,
                           UniversalMessage& out);
/// The same with the choices of options (see DecodeOptions); the one above takes the defaults.
ORVO_FIX_API Result decode(std::string_view wire, const Dictionary& dictionary,
                           const DecodeOptions& options, UniversalMessage& out);
/// The same with the built-in dictionary of the message's BeginString (FIX.4.2, FIX.4.4,
/// FIXT.1.1); any other BeginString is Error::bad_begin_string.
ORVO_FIX_API Result decode(std::string_view wire, UniversalMessage& out);
/// The same with the choices of options.
ORVO_FIX_API Result decode(std::string_view wire, const DecodeOptions& options,
                           UniversalMessage& out);

}  // namespace orvo::fix
