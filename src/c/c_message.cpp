// Messages and repeating-group entries through the C interface.
#include <cstdlib>
#include <cstring>
#include <string>

#include "c/c_handles.h"

using orvo::c::Message;

namespace orvo::c {
namespace {

bool all_digits(const char* text) {
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// The tag text of a field given by tag or name; false, with the failure recorded, when the name
// is not in the message's dictionary.
bool tag_text(const Message& message, const char* field, std::string& tag, int& result) {
  if (all_digits(field)) {
    tag = field;
    return true;
  }
  const int number = message.dictionary != nullptr ? message.dictionary->tag_of(field) : 0;
  if (number == 0) {
    result = fail(ORVO_ERROR_NOT_FOUND,
                  "no field named " + std::string(field) +
                      (message.dictionary != nullptr
                           ? " in " + message.dictionary->begin_string() + "'s dictionary"
                           : " (this message has no dictionary: name fields by tag)"));
    return false;
  }
  tag = std::to_string(number);
  return true;
}

// A field removed, or never given a value.
bool absent(const IField& field) {
  if (field.getDataType() != IField::TYPE_LIST) return field.isNullValue();
  const IFieldGroupList* list = field.getValueList();
  return list == nullptr || list->size() == 0;
}

IFieldGroup& writable(const Message& message) {
  return const_cast<IFieldGroup&>(*message.fields);  // NOLINT: the handle's own, and writable
}

// The handle lent for one entry of a group, made once and kept by the root message.
Message* lend_entry(const Message& outer, const IFieldGroup& entry) {
  Message& root = *outer.root;
  std::unique_ptr<Message>& handle = root.entries[&entry];
  if (!handle) {
    handle = std::make_unique<Message>();
    handle->fields = &entry;
    handle->dictionary = root.dictionary;
    handle->writable = root.writable;
    handle->lent = true;
    handle->root = &root;
  }
  return handle.get();
}

const IFieldGroupList* group_list(const Message& message, const std::string& tag) {
  const IField* field = message.fields->getField(tag.c_str());
  return field != nullptr && field->getDataType() == IField::TYPE_LIST ? field->getValueList()
                                                                       : nullptr;
}

void append_text(const IFieldGroup& group, std::string& out) {
  for (const IField* field = group.getFirst(); field != nullptr; field = group.getNext()) {
    if (absent(*field)) continue;
    if (!out.empty()) out += '|';
    out += field->getName();
    out += '=';
    const IFieldGroupList* list =
        field->getDataType() == IField::TYPE_LIST ? field->getValueList() : nullptr;
    if (list == nullptr) {
      const char* value = field->getValueString();
      out += value != nullptr ? value : "";
      continue;
    }
    out += std::to_string(list->size());
    // The cursor of the group is the caller's: walk the list's own entries by their cursor.
    for (const IFieldGroup* entry = list->getFirst(); entry != nullptr; entry = list->getNext()) {
      std::string inner;
      append_text(*entry, inner);
      out += '|';
      out += inner;
    }
  }
}

}  // namespace

std::unique_ptr<UniversalMessage> copy_of(const IMessage& message) {
  auto copy = std::make_unique<UniversalMessage>(message.getSessionId(), message.getMsgType());
  for (const IField* f = message.getFirst(); f != nullptr; f = message.getNext()) {
    copy->putField(f);
  }
  return copy;
}

}  // namespace orvo::c

using orvo::c::fail;
using orvo::c::guarded;

extern "C" {

int ORVO_C_CALL orvo_message_new(const char* dialect, const char* type, orvo_message** out) {
  return guarded([&] {
    if (out == nullptr || type == nullptr || *type == '\0') {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_message_new needs a type and somewhere to put it");
    }
    *out = nullptr;
    const orvo::fix::Dictionary* dictionary = orvo::c::dialect(dialect);
    if (dictionary == nullptr) {
      return fail(ORVO_ERROR_NOT_FOUND, "no built-in dictionary for " + std::string(dialect) +
                                            " (FIX.4.2, FIX.4.4 or FIX.5.0SP2)");
    }
    std::string msg_type = type;
    if (dictionary->message(type) == nullptr) {
      for (const orvo::fix::Layout* layout : dictionary->messages()) {
        if (layout->name() == type) msg_type = layout->msg_type();
      }
    }
    auto message = std::make_unique<Message>();
    message->owned = std::make_unique<UniversalMessage>(nullptr, msg_type.c_str());
    message->fields = message->message = message->owned.get();
    message->dictionary = dictionary;
    message->writable = true;
    *out = orvo::c::out(message.release());
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_message_copy(const orvo_message* c_message, orvo_message** out) {
  const auto* message = orvo::c::in(c_message);
  return guarded([&] {
    if (out == nullptr || message == nullptr || message->message == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_message_copy needs a whole message, not an entry");
    }
    *out = nullptr;
    auto copy = std::make_unique<Message>();
    copy->owned = orvo::c::copy_of(*message->message);
    copy->fields = copy->message = copy->owned.get();
    copy->dictionary = message->dictionary;
    copy->writable = true;
    *out = orvo::c::out(copy.release());
    return static_cast<int>(ORVO_OK);
  });
}

void ORVO_C_CALL orvo_message_free(orvo_message* c_message) {
  auto* message = orvo::c::in(c_message);
  if (message != nullptr && !message->lent) delete message;
}

const char* ORVO_C_CALL orvo_message_type(const orvo_message* c_message) {
  const auto* message = orvo::c::in(c_message);
  if (message == nullptr) return nullptr;
  if (message->message == nullptr) return "";
  const char* type = message->message->getMsgType();
  return type != nullptr ? type : "";
}

int ORVO_C_CALL orvo_message_set(orvo_message* c_message, const char* field, const char* value) {
  auto* message = orvo::c::in(c_message);
  return guarded([&] {
    if (message == nullptr || field == nullptr || value == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_message_set needs a message, a field and a value");
    }
    if (!message->writable) {
      return fail(ORVO_ERROR_ARGUMENT, "a message lent to a callback is read-only: copy it");
    }
    std::string tag;
    int result = ORVO_OK;
    if (!orvo::c::tag_text(*message, field, tag, result)) return result;
    if (orvo::c::group_list(*message, tag) != nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "field " + tag +
                                           " counts a repeating group: add entries with "
                                           "orvo_message_group_add");
    }
    orvo::c::writable(*message).setValue(tag.c_str(), value);
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_message_get(const orvo_message* c_message, const char* field,
                                 const char** value) {
  const auto* message = orvo::c::in(c_message);
  return guarded([&] {
    if (message == nullptr || field == nullptr || value == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_message_get needs a message, a field and a place");
    }
    *value = nullptr;
    std::string tag;
    int result = ORVO_OK;
    if (!orvo::c::tag_text(*message, field, tag, result)) return result;
    const IField* found = message->fields->getField(tag.c_str());
    if (found == nullptr || orvo::c::absent(*found) || found->getDataType() == IField::TYPE_LIST) {
      return fail(ORVO_ERROR_NOT_FOUND, "the message has no field " + std::string(field));
    }
    *value = found->getValueString();
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_message_remove(orvo_message* c_message, const char* field) {
  auto* message = orvo::c::in(c_message);
  return guarded([&] {
    if (message == nullptr || field == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_message_remove needs a message and a field");
    }
    if (!message->writable) {
      return fail(ORVO_ERROR_ARGUMENT, "a message lent to a callback is read-only: copy it");
    }
    std::string tag;
    int result = ORVO_OK;
    if (!orvo::c::tag_text(*message, field, tag, result)) return result;
    // The model keeps a field once put: a null value is how it reads as absent and is not
    // encoded; a group's entries go first.
    if (const IField* there = message->fields->getField(tag.c_str())) {
      if (there->getDataType() == IField::TYPE_LIST) {
        const UniversalFieldGroupList none;
        const_cast<IField*>(there)->setValue(&none);  // NOLINT: the message's own field
      }
      orvo::c::writable(*message).setValue(tag.c_str(), static_cast<const char*>(nullptr));
    }
    return static_cast<int>(ORVO_OK);
  });
}

size_t ORVO_C_CALL orvo_message_field_count(const orvo_message* c_message) {
  const auto* message = orvo::c::in(c_message);
  size_t count = 0;
  if (message == nullptr) return count;
  for (const IField* f = message->fields->getFirst(); f != nullptr;
       f = message->fields->getNext()) {
    count += orvo::c::absent(*f) ? 0 : 1;
  }
  return count;
}

int ORVO_C_CALL orvo_message_field_at(const orvo_message* c_message, size_t index, const char** tag,
                                      const char** value) {
  const auto* message = orvo::c::in(c_message);
  return guarded([&] {
    if (message == nullptr || tag == nullptr || value == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_message_field_at needs a message and two places");
    }
    const IField* field = message->fields->getFirst();
    for (size_t i = 0; field != nullptr; field = message->fields->getNext()) {
      if (orvo::c::absent(*field)) continue;
      if (i++ == index) break;
    }
    if (field == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "no field at index " + std::to_string(index));
    }
    *tag = field->getName();
    const IFieldGroupList* list =
        field->getDataType() == IField::TYPE_LIST ? field->getValueList() : nullptr;
    if (list != nullptr) {
      // The count as text, kept in the root's scratch for as long as the message lives.
      std::string& text = message->root->counts[field];
      text = std::to_string(list->size());
      *value = text.c_str();
    } else {
      *value = field->getValueString();
    }
    return static_cast<int>(ORVO_OK);
  });
}

size_t ORVO_C_CALL orvo_message_group_size(const orvo_message* c_message, const char* count_field) {
  const auto* message = orvo::c::in(c_message);
  if (message == nullptr || count_field == nullptr) return 0;
  try {
    std::string tag;
    int result = ORVO_OK;
    if (!orvo::c::tag_text(*message, count_field, tag, result)) return 0;
    const IFieldGroupList* list = orvo::c::group_list(*message, tag);
    return list != nullptr ? static_cast<size_t>(list->size()) : 0;
  } catch (...) {
    orvo::c::caught();
    return 0;
  }
}

int ORVO_C_CALL orvo_message_group_entry(const orvo_message* c_message, const char* count_field,
                                         size_t index, orvo_message** entry) {
  const auto* message = orvo::c::in(c_message);
  return guarded([&] {
    if (message == nullptr || count_field == nullptr || entry == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT,
                  "orvo_message_group_entry needs a message, a group and a "
                  "place");
    }
    *entry = nullptr;
    std::string tag;
    int result = ORVO_OK;
    if (!orvo::c::tag_text(*message, count_field, tag, result)) return result;
    const IFieldGroupList* list = orvo::c::group_list(*message, tag);
    const IFieldGroup* found = list != nullptr ? list->getFirst() : nullptr;
    for (size_t i = 0; found != nullptr && i < index; ++i) found = list->getNext();
    if (found == nullptr) {
      return fail(ORVO_ERROR_NOT_FOUND, "the group " + std::string(count_field) + " has no entry " +
                                            std::to_string(index));
    }
    *entry = orvo::c::out(orvo::c::lend_entry(*message, *found));
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_message_group_add(orvo_message* c_message, const char* count_field,
                                       orvo_message** entry) {
  auto* message = orvo::c::in(c_message);
  return guarded([&] {
    if (message == nullptr || count_field == nullptr || entry == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT,
                  "orvo_message_group_add needs a message, a group and a "
                  "place");
    }
    *entry = nullptr;
    if (!message->writable) {
      return fail(ORVO_ERROR_ARGUMENT, "a message lent to a callback is read-only: copy it");
    }
    std::string tag;
    int result = ORVO_OK;
    if (!orvo::c::tag_text(*message, count_field, tag, result)) return result;
    const UniversalFieldGroup empty;
    const IFieldGroupList* list = orvo::c::group_list(*message, tag);
    if (list == nullptr) {
      UniversalFieldGroupList fresh;
      fresh.put(&empty);
      // A field there already (removed, or text) takes the list itself.
      if (const IField* there = message->fields->getField(tag.c_str())) {
        const_cast<IField*>(there)->setValue(&fresh);  // NOLINT: the message's own field
      } else {
        orvo::c::writable(*message).setValue(tag.c_str(), &fresh);
      }
      list = orvo::c::group_list(*message, tag);
      if (list == nullptr) return fail(ORVO_ERROR_INTERNAL, "the group could not be made");
    } else {
      const_cast<IFieldGroupList*>(list)->put(&empty);  // NOLINT: the message's own list
    }
    // Entries never move once put: the last one is the new one.
    const IFieldGroup* last = nullptr;
    for (const IFieldGroup* e = list->getFirst(); e != nullptr; e = list->getNext()) last = e;
    if (last == nullptr) return fail(ORVO_ERROR_INTERNAL, "the entry could not be added");
    *entry = orvo::c::out(orvo::c::lend_entry(*message, *last));
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_message_text(const orvo_message* c_message, char** out) {
  const auto* message = orvo::c::in(c_message);
  return guarded([&] {
    if (message == nullptr || out == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_message_text needs a message and a place");
    }
    *out = nullptr;
    std::string text;
    orvo::c::append_text(*message->fields, text);
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return fail(ORVO_ERROR_NO_MEMORY, "out of memory");
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    return static_cast<int>(ORVO_OK);
  });
}

}  // extern "C"
