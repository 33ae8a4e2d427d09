// UniversalField: one named value with conversions on demand.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

#include "message/number_text.h"
#include "message/stable_seq_impl.h"
#include "orvo/message.h"

// Instantiated here, beside the field's constructor and destructor, which then inline.
template class orvo::detail::StableSeq<UniversalField>;

// The layout the header describes: on 64-bit targets a field has no padding but the four bytes
// after its type and after each of its two 32-bit numbers.
static_assert(sizeof(void*) != 8 || sizeof(UniversalField) == 144, "a field is 144 bytes");

IField::~IField() = default;

UniversalField::UniversalField() = default;

UniversalField::UniversalField(const char* name) {
  if (name != nullptr) name_.assign(name, std::strlen(name));
}

UniversalField::UniversalField(const char* name, const char* value) : UniversalField(name) {
  UniversalField::setValue(value);
}

UniversalField::UniversalField(const char* name, int value) : UniversalField(name) {
  UniversalField::setValueInt(value);
}

UniversalField::UniversalField(const char* name, long long value) : UniversalField(name) {
  UniversalField::setValueLong(value);
}

UniversalField::UniversalField(const char* name, double value) : UniversalField(name) {
  UniversalField::setValueDouble(value);
}

UniversalField::UniversalField(const char* name, const IFieldGroupList* value)
    : UniversalField(name) {
  UniversalField::setValue(value);
}

// Built member by member: a new field has nothing to release, and numbers and values held in
// the buffer need no setter. A number's buffer holds only the text of its last read, which the
// next read makes again, so only a text held there is copied (whole: cheaper than its length).
UniversalField::UniversalField(const UniversalField& other)
    : IField(other),
      name_(other.name_),
      type_(other.type_),
      intValue_(other.intValue_),
      longValue_(other.longValue_),
      doubleValue_(other.doubleValue_) {
  if (other.text_ == other.textBuffer_) {
    std::memcpy(textBuffer_, other.textBuffer_, kBufferSize);
    text_ = textBuffer_;
  } else if (type_ == TYPE_STRING || type_ == TYPE_BINARY || type_ == TYPE_LIST) {
    copyOwnedValue(other);
  }
}

// The values that live outside the buffer (or binary bytes within it), for the copy constructor.
void UniversalField::copyOwnedValue(const UniversalField& other) {
  switch (type_) {
    case TYPE_STRING:
      storeBytes(other.text_, std::strlen(other.text_), true, text_);
      break;
    case TYPE_BINARY:
      storeBytes(other.binary_, static_cast<std::size_t>(other.binarySize_), false, binary_);
      binarySize_ = other.binarySize_;
      break;
    case TYPE_LIST:
      list_ = std::make_unique<UniversalFieldGroupList>(*other.list_);
      break;
    case TYPE_NULL:
    case TYPE_INT:
    case TYPE_LONG:
    case TYPE_DOUBLE:
      break;
  }
}

UniversalField& UniversalField::operator=(const UniversalField& other) {
  if (this != &other) copy(other);
  return *this;
}

// Only storage of the current kind exists (free() clears the rest before a kind changes), so the
// kind says what to release and the members of other kinds are left unread: most fields are then
// let go after reading their first bytes only. The name releases itself.
UniversalField::~UniversalField() {
  switch (type_) {
    case TYPE_STRING:
    case TYPE_DOUBLE:  // the block of a long number text
      if (ownsHeap(text_)) std::free(text_);
      break;
    case TYPE_BINARY:
      if (ownsHeap(binary_)) std::free(binary_);
      break;
    case TYPE_LIST:
      list_.reset();
      return;
    case TYPE_NULL:
    case TYPE_INT:
    case TYPE_LONG:
      break;
  }
  static_cast<void>(list_.release());  // null: tells the compiler so, instead of testing it
}

IField::ValueType UniversalField::getDataType() const {
  return type_;
}

void UniversalField::setName(const char* name) {
  if (name != nullptr && name != name_.c_str()) name_.assign(name, std::strlen(name));
}

const char* UniversalField::getName() const {
  return name_.c_str();
}

bool UniversalField::isNullValue() const {
  return type_ == TYPE_NULL;
}

void UniversalField::setValue(const IFieldGroupList* list) {
  if (list == nullptr) return;
  // The copy is complete before the old value goes: list may live inside that value.
  std::unique_ptr<UniversalFieldGroupList> copy;
  if (const auto* own = dynamic_cast<const UniversalFieldGroupList*>(list)) {
    copy = std::make_unique<UniversalFieldGroupList>(*own);
  } else {
    copy = std::make_unique<UniversalFieldGroupList>();
    for (const IFieldGroup* g = list->getFirst(); g != nullptr; g = list->getNext()) copy->put(g);
    copy->getFirst();  // like any copy, its cursor stands on the first group
  }
  free();
  list_ = std::move(copy);
  type_ = TYPE_LIST;
}

void UniversalField::setValue(const char* text) {
  if (text == nullptr) return;
  char* stored = nullptr;
  storeBytes(text, std::strlen(text), true, stored);
  free();
  text_ = stored;
  type_ = TYPE_STRING;
}

// setValueString is defined in field_group.cpp, beside the bulk setters that inline it.

const char* UniversalField::getValueString() const {
  // A number's text is made afresh on every call, never kept from an earlier one.
  switch (type_) {
    case TYPE_STRING:
      return text_;
    case TYPE_INT:
      orvo::detail::formatInt(intValue_, textBuffer_, kBufferSize);
      return textBuffer_;
    case TYPE_LONG:
      orvo::detail::formatInt(longValue_, textBuffer_, kBufferSize);
      return textBuffer_;
    case TYPE_DOUBLE: {
      if (text_ != nullptr) {  // the block an earlier call made for a long text: same length
        orvo::detail::formatDouble(doubleValue_, text_, std::strlen(text_) + 1);
        return text_;
      }
      const std::size_t length = orvo::detail::formatDouble(doubleValue_, textBuffer_, kBufferSize);
      if (length < kBufferSize) return textBuffer_;
      auto* whole = static_cast<char*>(std::malloc(length + 1));
      if (whole == nullptr) throw std::bad_alloc();
      orvo::detail::formatDouble(doubleValue_, whole, length + 1);
      text_ = whole;
      return text_;
    }
    case TYPE_LIST:
      std::memcpy(textBuffer_, "list", sizeof "list");
      return textBuffer_;
    case TYPE_NULL:
    case TYPE_BINARY:
      break;
  }
  return nullptr;
}

void UniversalField::setValueLong(long long value) {
  free();
  longValue_ = value;
  type_ = TYPE_LONG;
}

long long UniversalField::getValueLong() const {
  switch (type_) {
    case TYPE_INT:
      return intValue_;
    case TYPE_LONG:
      return longValue_;
    case TYPE_DOUBLE:
      return orvo::detail::doubleToLongLong(doubleValue_);
    case TYPE_STRING:
      return orvo::detail::parseLongLong(text_);
    default:
      return 0;
  }
}

void UniversalField::setValueInt(int value) {
  free();
  intValue_ = value;
  type_ = TYPE_INT;
}

int UniversalField::getValueInt() const {
  switch (type_) {
    case TYPE_INT:
      return intValue_;
    case TYPE_LONG:  // the low 32 bits, as a signed value
      return static_cast<int>(
          static_cast<unsigned int>(static_cast<unsigned long long>(longValue_)));
    case TYPE_DOUBLE:
      return orvo::detail::doubleToInt(doubleValue_);
    case TYPE_STRING:
      return orvo::detail::parseInt(text_);
    default:
      return 0;
  }
}

void UniversalField::setValueDouble(double value) {
  free();
  doubleValue_ = value;
  type_ = TYPE_DOUBLE;
}

double UniversalField::getValueDouble() const {
  switch (type_) {
    case TYPE_INT:
      return intValue_;
    case TYPE_LONG:
      return static_cast<double>(longValue_);
    case TYPE_DOUBLE:
      return doubleValue_;
    case TYPE_STRING:
      return orvo::detail::parseDouble(text_);
    default:
      return 0.0;
  }
}

const IFieldGroupList* UniversalField::getValueList() const {
  return type_ == TYPE_LIST ? list_.get() : nullptr;
}

void UniversalField::setValueBinary(const void* data, int size) {
  const std::size_t n = data != nullptr && size > 0 ? static_cast<std::size_t>(size) : 0;
  char* stored = nullptr;
  storeBytes(static_cast<const char*>(data), n, false, stored);
  free();
  binary_ = stored;
  binarySize_ = static_cast<int>(n);
  type_ = TYPE_BINARY;
}

const void* UniversalField::getValueBinary(int& size) const {
  if (type_ != TYPE_BINARY) return nullptr;
  size = binarySize_;
  return binary_;
}

void UniversalField::free() noexcept {
  if (ownsHeap(text_)) std::free(text_);
  text_ = nullptr;
  list_.reset();
  if (ownsHeap(binary_)) std::free(binary_);
  binary_ = nullptr;
  binarySize_ = 0;
}

void UniversalField::copy(const UniversalField& source) {
  if (&source == this) return;
  // A field of a derived class takes the value through its own setters; a plain one may skip them.
  if (typeid(*this) == typeid(UniversalField) && copyWithoutAllocating(source)) return;
  // The name is taken first and installed last: a failed value copy then changes nothing, and
  // the source may be released by the value copy (when it lives in this field's own list).
  orvo::detail::FieldName name(source.name_);
  copyValueFrom(source);
  name_.swap(name);
}

bool UniversalField::takeInPlace(const UniversalField& source) {
  // Names are a few bytes: compared here, not by a call.
  const char* a = name_.c_str();
  const char* b = source.name_.c_str();
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  if (*a != *b) return false;
  if (type_ == TYPE_LIST && source.type_ == TYPE_LIST && list_ && source.list_) {
    return list_->takeInPlace(*source.list_);
  }
  // The usual value, a text in the buffer, over a value that owns nothing: the buffer's bytes
  // and the members, the name kept.
  if (source.type_ == TYPE_STRING && source.text_ == source.textBuffer_ && type_ != TYPE_LIST &&
      !ownsHeap(text_) && !ownsHeap(binary_)) {
    std::memcpy(textBuffer_, source.textBuffer_, kBufferSize);
    type_ = TYPE_STRING;
    text_ = textBuffer_;
    binary_ = nullptr;
    binarySize_ = 0;
    intValue_ = source.intValue_;
    longValue_ = source.longValue_;
    doubleValue_ = source.doubleValue_;
    return true;
  }
  copy(source);
  return true;
}

// The common copy: a number, or a text or binary value held in the buffer. Nothing but the name
// can fail, and it is copied first; the value is read into the members that free() leaves alone
// before free() runs, since the source may live inside this field's own list.
bool UniversalField::copyWithoutAllocating(const UniversalField& source) {
  const ValueType type = source.type_;
  const bool inlineText = type == TYPE_STRING && source.text_ == source.textBuffer_;
  const bool inlineBinary = type == TYPE_BINARY && source.binary_ == source.textBuffer_;
  const bool number = type == TYPE_INT || type == TYPE_LONG || type == TYPE_DOUBLE;
  if (!number && !inlineText && !inlineBinary && type != TYPE_NULL) return false;
  name_ = source.name_;
  intValue_ = source.intValue_;
  longValue_ = source.longValue_;
  doubleValue_ = source.doubleValue_;
  const int binarySize = source.binarySize_;
  if (inlineText || inlineBinary) std::memcpy(textBuffer_, source.textBuffer_, kBufferSize);
  free();
  if (inlineText) text_ = textBuffer_;
  if (inlineBinary) {
    binary_ = textBuffer_;
    binarySize_ = binarySize;
  }
  type_ = type;
  return true;
}

void UniversalField::copyValueFrom(const IField& source) {
  switch (source.getDataType()) {
    case TYPE_INT:
      setValueInt(source.getValueInt());
      break;
    case TYPE_STRING:
      setValue(source.getValueString());
      break;
    case TYPE_LIST:
      setValue(source.getValueList());
      break;
    case TYPE_DOUBLE:
      setValueDouble(source.getValueDouble());
      break;
    case TYPE_LONG:
      setValueLong(source.getValueLong());
      break;
    case TYPE_BINARY: {
      int size = 0;
      const void* data = source.getValueBinary(size);
      setValueBinary(data, size);
      break;
    }
    case TYPE_NULL:
      makeNull();
      break;
  }
}

void UniversalField::makeNull() noexcept {
  free();
  type_ = TYPE_NULL;
}

// Copies size bytes (and a NUL when terminate) into the text buffer when they fit, else into a
// new malloc block, and points target there. The old value is still in place, and data may point
// into it or into the buffer, hence memmove and no release here.
void UniversalField::storeBytes(const char* data, std::size_t size, bool terminate, char*& target) {
  // A text's first 64 bytes can always be read (UniversalFieldView): the buffer's, or those of a
  // block made only for a text longer than the buffer.
  static_assert(kBufferSize == 64, "a text's first 64 bytes lie in its field or its block");
  const std::size_t total = size + (terminate ? 1 : 0);
  char* place = textBuffer_;
  if (total > kBufferSize) {
    place = static_cast<char*>(std::malloc(total));
    if (place == nullptr) throw std::bad_alloc();
  }
  if (size != 0) std::memmove(place, data, size);
  if (terminate) place[size] = '\0';
  target = place;
}
