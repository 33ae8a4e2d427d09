// hffix as the field level's peer: reading every field of a framed message in place with its
// checksum checked, and writing a message field by field into a buffer. Narrow, so that the
// benchmark itself needs none of hffix's headers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvo_bench {
namespace peers {

// Reads the one message at the start of wire: valid and complete, every field's tag and value
// taken, the checksum computed and compared. Returns the number of fields read, 0 when hffix
// refuses the message.
std::size_t hffixRead(const std::string& wire);

// Writes a message of the given BeginString and fields (8, 9 and 10 left to the writer) into
// buffer, which must have room for it; returns the message's size.
std::size_t hffixWrite(std::string_view begin_string,
                       const std::vector<std::pair<int, std::string_view>>& fields, char* buffer,
                       std::size_t room);

}  // namespace peers
}  // namespace orvo_bench
