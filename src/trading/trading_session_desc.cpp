// TradingSessionDesc: identifying texts with fallbacks, text properties, one-line text form.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text.h"
#include "orvo/trading.h"

namespace {

using orvo::detail::dupText;
using orvo::detail::MallocText;
using orvo::detail::replaceText;

constexpr char kDefaultID[] = "ORVO";

MallocText copyText(const char* text) {
  return MallocText(dupText(text));
}

// The four identifying texts in the order of the text form.
struct Identity {
  MallocText subID;
  MallocText ID;
  MallocText name;
  MallocText desc;
};

Identity readFields(const char* text) {
  Identity fields;
  if (text == nullptr) {
    return fields;
  }
  MallocText* const slots[] = {&fields.subID, &fields.ID, &fields.name, &fields.desc};
  const char* cursor = text;
  for (std::size_t i = 0; i < 4 && cursor != nullptr; ++i) {
    const char* separator = std::strchr(cursor, ';');
    if (separator == nullptr) {
      slots[i]->reset(dupText(cursor));
      cursor = nullptr;
      continue;
    }
    // An empty field reads as "" and the reading goes on, so that the text form of any
    // descriptor, ";ORVO;;" and "S;ORVO;N;" included, reads back into the same values. A ";"
    // that ends the text ends the reading, except after the name: an empty description follows.
    slots[i]->reset(dupText(cursor, static_cast<std::size_t>(separator - cursor)));
    cursor = separator[1] == '\0' && i < 2 ? nullptr : separator + 1;
  }
  return fields;
}

}  // namespace

const char* const TradingSessionDesc::PIN_REQUIRED = "PIN_REQUIRED";

TradingSessionDesc::TradingSessionDesc() {
  MallocText subID = copyText("");
  MallocText message = copyText("");
  adopt(nullptr, subID.release(), nullptr, nullptr, message.release());
}

TradingSessionDesc::TradingSessionDesc(const char* text) {
  Identity fields = readFields(text);
  MallocText message = copyText("");
  adopt(fields.ID.release(), fields.subID.release(), fields.name.release(), fields.desc.release(),
        message.release());
}

TradingSessionDesc::TradingSessionDesc(const char* subID, const char* ID, const char* name,
                                       const char* desc) {
  Identity fields{copyText(subID), copyText(ID), copyText(name), copyText(desc)};
  MallocText message = copyText("");
  adopt(fields.ID.release(), fields.subID.release(), fields.name.release(), fields.desc.release(),
        message.release());
}

TradingSessionDesc::TradingSessionDesc(const TradingSessionDesc& other)
    : m_errorCode(other.m_errorCode),
      m_properties(std::make_unique<StdHashTable>(*other.m_properties)) {
  Identity fields{copyText(other.getSubID()), copyText(other.getID()), copyText(other.getName()),
                  copyText(other.getDesc())};
  MallocText message = copyText(other.m_errorMessage);
  adopt(fields.ID.release(), fields.subID.release(), fields.name.release(), fields.desc.release(),
        message.release());
}

TradingSessionDesc& TradingSessionDesc::operator=(const TradingSessionDesc& other) {
  if (this == &other) {
    return *this;
  }
  // Everything is copied before anything is let go, so running out of memory changes nothing.
  auto properties = std::make_unique<StdHashTable>(*other.m_properties);
  Identity fields{copyText(other.getSubID()), copyText(other.getID()), copyText(other.getName()),
                  copyText(other.getDesc())};
  MallocText message = other.m_errorMessage[0] != '\0' ? copyText(other.m_errorMessage) : nullptr;
  adopt(fields.ID.release(), fields.subID.release(), fields.name.release(), fields.desc.release(),
        message.release());
  m_properties = std::move(properties);
  m_errorCode = other.m_errorCode;
  return *this;
}

TradingSessionDesc::~TradingSessionDesc() {
  adopt(nullptr, nullptr, nullptr, nullptr, nullptr);
  std::free(m_errorMessage);
}

void TradingSessionDesc::adopt(char* ID, char* subID, char* name, char* desc,
                               char* errorMessage) noexcept {
  std::free(m_ID);
  std::free(m_subID);
  std::free(m_name);
  std::free(m_desc);
  m_ID = ID;
  m_subID = subID;
  m_name = name;
  m_desc = desc;
  if (errorMessage != nullptr) {  // null keeps the message: it is never none
    std::free(m_errorMessage);
    m_errorMessage = errorMessage;
  }
}

void TradingSessionDesc::setID(const char* ID) {
  replaceText(m_ID, ID);
}

void TradingSessionDesc::setSubID(const char* subID) {
  replaceText(m_subID, subID);
}

void TradingSessionDesc::setName(const char* name) {
  replaceText(m_name, name);
}

void TradingSessionDesc::setDesc(const char* desc) {
  replaceText(m_desc, desc);
}

void TradingSessionDesc::setErrorMessage(const char* message) {
  replaceText(m_errorMessage, message != nullptr ? message : "");
}

void TradingSessionDesc::setErrorCode(int code) {
  m_errorCode = code;
}

const char* TradingSessionDesc::getID() const {
  return m_ID != nullptr ? m_ID : kDefaultID;
}

const char* TradingSessionDesc::getSubID() const {
  return m_subID;
}

const char* TradingSessionDesc::getName() const {
  return m_name != nullptr ? m_name : m_subID;
}

const char* TradingSessionDesc::getDesc() const {
  if (m_desc != nullptr) {
    return m_desc;
  }
  return m_subID != nullptr ? getName() : nullptr;
}

const char* TradingSessionDesc::getErrorMessage() const {
  return m_errorMessage;
}

int TradingSessionDesc::getErrorCode() const {
  return m_errorCode;
}

StdHashTable* TradingSessionDesc::getProperties() const {
  return m_properties.get();
}

const char* TradingSessionDesc::getProperty(const char* name) const {
  return m_properties->getString(name);
}

void TradingSessionDesc::setProperty(const char* name, const char* value) {
  if (name != nullptr && value != nullptr) {
    m_properties->put(name, value);
  }
}

bool TradingSessionDesc::pinRequired() const {
  const char* value = getProperty(PIN_REQUIRED);
  return value != nullptr && (value[0] == 'Y' || value[0] == 'y') && value[1] == '\0';
}

void TradingSessionDesc::parse(const char* text) {
  Identity fields = readFields(text);
  adopt(fields.ID.release(), fields.subID.release(), fields.name.release(), fields.desc.release(),
        nullptr);
}

void TradingSessionDesc::toString(char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) {
    return;
  }
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  if (m_subID == nullptr) {
    return;
  }
  std::string text = m_subID;
  for (const char* part : {getID(), getName(), getDesc()}) {
    text += ';';
    text += part;
  }
  StdHashTable& table = *m_properties;
  for (void* at = table.firstElement(); at != nullptr; at = table.nextElement()) {
    // Entries of other types, and null texts, have no text form; checking the type first keeps
    // the cursor read from throwing.
    if (table.getType() != DATATYPE_STRING) {
      continue;
    }
    if (const char* value = table.getString()) {
      text += ';';
      text += table.getName();
      text += '=';
      text += value;
    }
  }
  if (text.size() < static_cast<std::size_t>(size)) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
  }
}
