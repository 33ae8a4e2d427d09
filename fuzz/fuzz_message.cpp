// Drives a message, a scratch group and a group list through a byte-chosen series of operations,
// handing them their own names, texts and lists as often as outside ones. The number readings of
// a text must match the C library's own saturating parse, a double's text must match printf,
// and a deep copy must render the same as its source.
#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "orvo/message.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <class T>
  T value() {
    T v{};
    const std::size_t n = size_ - at_ < sizeof v ? size_ - at_ : sizeof v;
    std::memcpy(&v, data_ + at_, n);
    at_ += n;
    return v;
  }
  std::string text() {
    std::string t;
    for (std::size_t n = byte() % 80; n > 0 && !empty(); --n) {
      const std::uint8_t c = byte();
      t.push_back(c == 0 ? '0' : static_cast<char>(c));
    }
    return t;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A few names, some of five bytes or more, so that names collide and tie on their search keys,
// and some longer than a field holds inline.
const char* name(Input& in) {
  static const char* const kNames[] = {"35",
                                       "SID",
                                       "3",
                                       "350",
                                       "453",
                                       "IMessage",
                                       "IMessage1",
                                       "IMessage2",
                                       "",
                                       "\xff",
                                       "35000",
                                       "IMessage.long.1",
                                       "IMessage.long.2"};
  return kNames[in.byte() % (sizeof kNames / sizeof kNames[0])];
}

void checkField(const IField& field) {
  const char* text = field.getValueString();
  switch (field.getDataType()) {
    case IField::TYPE_STRING: {
      const long long expected = std::strtoll(text, nullptr, 10);
      if (field.getValueLong() != expected) __builtin_trap();
      const long long clamped = expected < INT_MIN   ? INT_MIN
                                : expected > INT_MAX ? INT_MAX
                                                     : expected;
      if (field.getValueInt() != clamped) __builtin_trap();
      break;
    }
    case IField::TYPE_DOUBLE: {
      char expected[512];
      std::snprintf(expected, sizeof expected, "%.60f", field.getValueDouble());
      if (std::strcmp(text, expected) != 0) __builtin_trap();
      break;
    }
    case IField::TYPE_NULL:
    case IField::TYPE_BINARY:
      if (text != nullptr) __builtin_trap();
      break;
    default:
      if (text == nullptr) __builtin_trap();
      break;
  }
}

void checkCopy(const UniversalMessage& message) {
  const UniversalMessage copy(message);  // NOLINT(performance-unnecessary-copy-initialization)
  if (copy.toString() != message.toString()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  UniversalMessage message;
  UniversalFieldGroup group;
  UniversalFieldGroupList list;
  int steps = 0;
  int listSteps = 0;  // copies of lists within lists grow fast: a few suffice
  while (!in.empty() && ++steps < 100) {
    const char* n = name(in);
    const int op = in.byte() % 14;
    if ((op == 5 || op == 6 || op == 10) && ++listSteps > 10) continue;
    switch (op) {
      case 0:
        message.setValue(n, in.text().c_str());
        break;
      case 1:
        message.setValueInt(n, in.value<int>());
        break;
      case 2:
        message.setValueDouble(n, in.value<double>());
        break;
      case 3:
        message.setValueLong(n, in.value<long long>());
        break;
      case 4: {
        const std::string bytes = in.text();
        message.setValueBinary(n, bytes.data(), static_cast<int>(bytes.size()));
        break;
      }
      case 5:
        message.setValue(n, &list);
        break;
      case 6:
        list.put(&group);
        list.put(&message);
        break;
      case 7:
        group.setValue(n, in.text().c_str());
        group.setValueInt(name(in), in.value<int>());
        break;
      case 8:  // its own text, list and field, under the same name or another
        message.setValue(n, message.getValueString(name(in)));
        message.setValue(n, message.getValueList(name(in)));
        message.putField(message.getField(name(in)));
        break;
      case 9:
        if (const IFieldGroupList* own = message.getValueList(n)) {
          if (const IFieldGroup* first = own->getFirst()) {
            group = *static_cast<const UniversalFieldGroup*>(first);
          }
        }
        break;
      case 10:
        list = std::as_const(list);
        if (const IFieldGroup* g = list.getNext()) list.put(g);
        break;
      case 11:
        message.setValue(n, static_cast<const char*>(nullptr));
        break;
      case 12:
        for (const IField* f = message.getFirst(); f != nullptr; f = message.getNext()) {
          checkField(*f);
        }
        break;
      case 13:
        checkCopy(message);
        break;
    }
  }
  for (const IField* f = message.getFirst(); f != nullptr; f = message.getNext()) checkField(*f);
  checkCopy(message);
  return 0;
}
