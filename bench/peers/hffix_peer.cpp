#include "peers/hffix_peer.h"

#include <hffix.hpp>

namespace orvo_bench {
namespace peers {

std::size_t hffixRead(const std::string& wire) {
  hffix::message_reader reader(wire.data(), wire.size());
  if (!reader.is_complete() || !reader.is_valid()) return 0;
  std::size_t fields = 0;
  std::size_t bytes = 0;
  for (auto i = reader.begin(); i != reader.end(); ++i) {
    ++fields;
    bytes += static_cast<std::size_t>(i->tag()) + i->value().size();
  }
  const unsigned sum = reader.calculate_check_sum();
  if (sum != reader.check_sum()->value().as_int<unsigned>()) return 0;
  return bytes == 0 ? 0 : fields;
}

std::size_t hffixWrite(std::string_view begin_string,
                       const std::vector<std::pair<int, std::string_view>>& fields, char* buffer,
                       std::size_t room) {
  hffix::message_writer writer(buffer, buffer + room);
  writer.push_back_header(begin_string);
  for (const auto& f : fields) writer.push_back_string(f.first, f.second);
  writer.push_back_trailer();
  return writer.message_size();
}

}  // namespace peers
}  // namespace orvo_bench
