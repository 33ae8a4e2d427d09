// UniversalFieldGroupList: groups in the order they were put, in blocks that never move.
#include "orvo/message.h"

IFieldGroupList::~IFieldGroupList() = default;

UniversalFieldGroupList::UniversalFieldGroupList() = default;

UniversalFieldGroupList::UniversalFieldGroupList(const UniversalFieldGroupList& other)
    : IFieldGroupList(other) {
  groups_.assignCopies(other.groups_);
  count_ = other.count_;
  cursor_ = groups_.empty() ? kEnd : 0;
}

UniversalFieldGroupList& UniversalFieldGroupList::operator=(const UniversalFieldGroupList& other) {
  if (this == &other) return *this;
  const int count = other.count_;  // other may be released below
  groups_.assignCopies(other.groups_);
  count_ = count;
  cursor_ = groups_.empty() ? kEnd : 0;
  return *this;
}

UniversalFieldGroupList::~UniversalFieldGroupList() = default;

bool UniversalFieldGroupList::takeInPlace(const UniversalFieldGroupList& other) {
  const std::size_t n = groups_.size();
  if (n != other.groups_.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!groups_.at(i)->takeInPlace(*other.groups_.at(i))) return false;
  }
  count_ = other.count_;
  cursor_ = n == 0 ? kEnd : 0;
  return true;
}

void UniversalFieldGroupList::put(const IFieldGroup* group) {
  if (group == nullptr) return;
  const UniversalFieldGroup* source = dynamic_cast<const UniversalFieldGroup*>(group);
  if (source == nullptr) {
    const auto* message = dynamic_cast<const UniversalMessage*>(group);
    if (message == nullptr) throw new AssertExceptionKV();  // NOLINT(*): thrown by pointer
    source = &message->getGroup();
  }
  UniversalFieldGroup& slot = groups_.reserveSlot();
  slot = *source;
  groups_.commit(groups_.size(), 0);
  ++count_;
}

const IFieldGroup* UniversalFieldGroupList::getFirst() const {
  if (groups_.empty()) return nullptr;
  cursor_ = 0;
  return groups_.at(0);
}

const IFieldGroup* UniversalFieldGroupList::getNext() const {
  if (groups_.empty()) return nullptr;
  if (cursor_ == kEnd) {
    cursor_ = 0;
  } else if (++cursor_ >= groups_.size()) {
    cursor_ = kEnd;
    return nullptr;
  }
  return groups_.at(cursor_);
}

int UniversalFieldGroupList::size() const {
  return count_;
}

const UniversalFieldGroup* UniversalFieldGroupList::groupAt(std::size_t index) const {
  return index < groups_.size() ? groups_.at(index) : nullptr;
}
