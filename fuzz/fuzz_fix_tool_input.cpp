// The orvo-fix tool's input parsing: any bytes, split into messages whole or in two pieces cut
// anywhere, give the same messages; every message that frames and reads field by field comes
// back byte for byte through its one-line form; every line that encodes encodes the same again
// from its own one-line form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fix/input_splitter.h"
#include "fix/oneline.h"
#include "orvo/fix/dictionary.h"

namespace {

std::vector<orvo_fix_tool::InputMessage> split(std::string_view first, std::string_view second) {
  orvo_fix_tool::InputSplitter splitter;
  std::vector<orvo_fix_tool::InputMessage> found;
  orvo_fix_tool::InputMessage m;
  splitter.feed(first);
  while (splitter.next(m)) found.push_back(m);
  splitter.feed(second);
  splitter.finish();
  while (splitter.next(m)) found.push_back(m);
  return found;
}

bool same(const std::vector<orvo_fix_tool::InputMessage>& a,
          const std::vector<orvo_fix_tool::InputMessage>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].offset != b[i].offset || a[i].wire != b[i].wire || a[i].skipped != b[i].skipped ||
        a[i].error.error != b[i].error.error || a[i].error.offset != b[i].error.offset)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const orvo::fix::Dictionary& dictionary = orvo::fix::Dictionary::fix44();

  const std::vector<orvo_fix_tool::InputMessage> whole = split(input, {});
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  if (!same(whole, split(input.substr(0, cut), input.substr(cut)))) std::abort();

  std::string line;
  std::string wire;
  for (const orvo_fix_tool::InputMessage& m : whole) {
    if (!m.error || m.skipped != 0) continue;  // a fault, or text around the messages
    line.clear();
    if (!orvo_fix_tool::write_oneline(m.wire, dictionary, line)) continue;
    line.pop_back();  // the newline
    wire.clear();
    if (!orvo_fix_tool::encode_oneline(line, &dictionary, wire) || wire != m.wire) std::abort();
  }

  for (std::size_t start = 0; start < size;) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = size;
    wire.clear();
    if (orvo_fix_tool::encode_oneline(input.substr(start, end - start), &dictionary, wire)) {
      line.clear();
      if (orvo_fix_tool::write_oneline(wire, dictionary, line)) {
        line.pop_back();
        std::string again;
        if (!orvo_fix_tool::encode_oneline(line, &dictionary, again) || again != wire) std::abort();
      }
    }
    start = end + 1;
  }
  return 0;
}
