// UniversalMessage: a field group that also answers for the message type and session identifier.
#include "orvo/message.h"

#include <ostream>

const char* const IMessage::TAG_SID = "SID";
const char* const IMessage::TAG_RID = "RID";
const char* const IMessage::TAG_PING = "U21";
const char* const IMessage::TAG_IMESSAGE = "IMessage";
const char* const UniversalMessage::TAG_MSGTYPE = "35";

IMessage::~IMessage() = default;

UniversalMessage::UniversalMessage() = default;

UniversalMessage::UniversalMessage(const char* sessionId, const char* msgType) {
  if (sessionId != nullptr) UniversalMessage::setSessionId(sessionId);
  if (msgType != nullptr) UniversalMessage::setMsgType(msgType);
}

UniversalMessage::UniversalMessage(const UniversalFieldGroup& group) : group_(group) {}

UniversalMessage::UniversalMessage(const UniversalMessage& other)
    : IMessage(other), group_(other.group_) {}

UniversalMessage& UniversalMessage::operator=(const UniversalMessage& other) {
  group_ = other.group_;
  return *this;
}

UniversalMessage::~UniversalMessage() = default;

void UniversalMessage::assignInPlace(const UniversalMessage& other) {
  if (this == &other) return;
  // A field found otherwise on the way leaves the rest to the whole copy.
  if (!group_.takeInPlace(other.group_)) group_ = other.group_;
}

void UniversalMessage::assignFields(const UniversalFieldSource* fields, std::size_t count) {
  group_.assignFields(fields, count);
}

bool UniversalMessage::assignInPlace(const UniversalFieldSource* fields, std::size_t count) {
  return group_.assignInPlace(fields, count);
}

void UniversalMessage::setValue(const char* name, const IFieldGroupList* list) {
  group_.setValue(name, list);
}

void UniversalMessage::setValue(const char* name, const char* text) {
  group_.setValue(name, text);
}

// getValueString and the number getters are defined in field_group.cpp, beside the group's
// reads that they are.

const IFieldGroupList* UniversalMessage::getValueList(const char* name) const {
  return group_.getValueList(name);
}

void UniversalMessage::setValueLong(const char* name, long long value) {
  group_.setValueLong(name, value);
}

void UniversalMessage::setValueInt(const char* name, int value) {
  group_.setValueInt(name, value);
}

void UniversalMessage::setValueDouble(const char* name, double value) {
  group_.setValueDouble(name, value);
}

void UniversalMessage::setValueBinary(const char* name, const void* data, int size) {
  group_.setValueBinary(name, data, size);
}

const void* UniversalMessage::getValueBinary(const char* name, int& size) const {
  return group_.getValueBinary(name, size);
}

void UniversalMessage::putField(const IField* field) {
  group_.putField(field);
}

const IField* UniversalMessage::getField(const char* name) const {
  return group_.getField(name);
}

const IField* UniversalMessage::getFirst() const {
  return group_.getFirst();
}

const IField* UniversalMessage::getNext() const {
  return group_.getNext();
}

unsigned int UniversalMessage::size() const {
  return group_.size();
}

const char* UniversalMessage::getSessionId() const {
  return group_.getValueString(TAG_SID);
}

const char* UniversalMessage::getMsgType() const {
  return group_.getValueString(TAG_MSGTYPE);
}

bool UniversalMessage::setSessionId(const char* sessionId) {
  group_.setValue(TAG_SID, sessionId);
  return true;
}

bool UniversalMessage::setMsgType(const char* msgType) {
  group_.setValue(TAG_MSGTYPE, msgType);
  return true;
}

void UniversalMessage::printState(std::ostream& out) const {
  const std::string text = toString();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

const UniversalFieldGroup& UniversalMessage::getGroup() const {
  return group_;
}
