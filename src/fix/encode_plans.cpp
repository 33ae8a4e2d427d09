// The kept plans of the encoder: see encode_plans.h.
#include "fix/encode_plans.h"

#include <charconv>
#include <cstring>
#include <typeinfo>

#include "fix/field_scan.h"
#include "fix/text_scan.h"
#include "fix/wire_append.h"
#include "platform/thread_cache.h"

namespace orvo::fix::detail {

namespace {

// A field name's first 8 bytes: UniversalField keeps a name in 12 bytes of its own, or on the
// heap when it is longer than 11, so 8 bytes can always be read.
std::uint64_t first_word(const char* name) noexcept {
  std::uint64_t word;
  std::memcpy(&word, name, sizeof word);
  return word;
}

// The bytes of a name and its NUL within its first word; all of them for a name of 8 or more
// bytes (tail is then set).
std::uint64_t name_mask(const char* name, bool& tail) noexcept {
  std::size_t n = 0;
  while (n < 8 && name[n] != '\0') ++n;
  tail = n == 8;
  if (n >= 7) return ~0ULL;
  std::uint64_t mask = 0;
  std::memset(&mask, 0xFF, n + 1);
  return mask;
}

}  // namespace

unsigned decimal_digits(std::size_t v) noexcept {
  unsigned n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

std::size_t head_size(std::string_view begin_string, std::size_t body) noexcept {
  return 2 + begin_string.size() + 3 + decimal_digits(body) + 1;
}

char* put_head(char* p, std::string_view begin_string, std::size_t body,
               std::string_view type) noexcept {
  p = put_bytes(p, "8=", 2);
  p = put_bytes(p, begin_string.data(), begin_string.size());
  p = put_bytes(p,
                "\x01"
                "9=",
                3);
  p = std::to_chars(p, p + 24, body).ptr;
  *p++ = '\x01';
  p = put_bytes(p, "35=", 3);
  p = put_bytes(p, type.data(), type.size());
  *p++ = '\x01';
  return p;
}

const UniversalFieldGroup* Flat::own_group(const IFieldGroup& message) noexcept {
  const std::type_info& type = typeid(message);
  if (type == typeid(UniversalMessage)) {
    return &static_cast<const UniversalMessage&>(message).getGroup();
  }
  if (type == typeid(UniversalFieldGroup)) return &static_cast<const UniversalFieldGroup&>(message);
  return nullptr;
}

bool Flat::take(const UniversalFieldGroup& group) {
  const std::size_t begin = views_.size();
  const std::size_t n = group.size();
  if (begin + n > kMost) return false;
  views_.resize_uninitialized(begin + n);
  metas_.resize_uninitialized(begin + n);
  group.view(0, views_.begin() + begin, n);
  for (std::size_t i = begin; i < begin + n; ++i) {
    std::uint32_t count = 0;
    if (const UniversalFieldGroupList* list = views_[i].list; list != nullptr) {
      for (; const UniversalFieldGroup* entry = list->groupAt(count); ++count) {
        if (!take(*entry)) return false;
      }
    }
    metas_[i] = static_cast<std::uint32_t>(views_[i].type) | count << 3;
  }
  return true;
}

std::size_t Flat::index_of(const IField* f) const noexcept {
  std::size_t i = 0;
  while (i < views_.size() && static_cast<const IField*>(views_[i].field) != f) ++i;
  return i;
}

void Plan::key(std::uint64_t shape_hash, const Flat& flat) {
  dictionary = 0;  // until the plan is whole
  hash = shape_hash;
  names.clear();
  tails.clear();
  steps.clear();
  literals.clear();
  type.clear();
  type_view = begin_view = PlanStep::kNone;
  fixed = 0;
  general = false;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const char* name = flat[i].name;
    bool long_name = false;
    const std::uint64_t mask = name_mask(name, long_name);
    Name n{first_word(name) & mask, mask, flat.meta(i), PlanStep::kNone};
    if (long_name) {
      n.tail = static_cast<std::uint32_t>(tails.size());
      tails.append(name + 8).push_back('\0');
    }
    names.push_back(n);
  }
}

bool Plan::matches(const Flat& flat) const noexcept {
  if (flat.size() != names.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Name& n = names[i];
    const char* name = flat[i].name;
    if ((first_word(name) & n.mask) != n.word || flat.meta(i) != n.meta) return false;
    if (n.tail != PlanStep::kNone && std::strcmp(name + 8, tails.c_str() + n.tail) != 0) {
      return false;
    }
  }
  return true;
}

Plans& Plans::of_thread() {
  return orvo::detail::thread_cache<Plans>();
}

std::uint64_t Plans::hash_of(std::uint64_t dictionary, const Flat& flat) noexcept {
  std::uint64_t h = dictionary * 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    bool tail = false;
    const char* name = flat[i].name;
    h ^= (first_word(name) & name_mask(name, tail)) + flat.meta(i);
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
  }
  return h | 1;  // never 0, the hash of no shape
}

Plan* Plans::find(const Flat& flat, std::uint64_t dictionary) noexcept {
  if (last_ != nullptr && last_->dictionary == dictionary && last_->matches(flat)) {
    last_->used = ++clock_;
    return last_;
  }
  const std::uint64_t h = hash_of(dictionary, flat);
  for (Plan& p : plans_) {
    if (p.dictionary == dictionary && p.hash == h && &p != last_ && p.matches(flat)) {
      p.used = ++clock_;
      last_ = &p;
      return &p;
    }
  }
  return nullptr;
}

Plan* Plans::make(const Flat& flat, const DictionaryData& d) {
  const std::uint64_t h = hash_of(d.id, flat);
  bool seen = false;
  for (const std::uint64_t r : recent_) seen = seen || r == h;
  if (!seen) {
    recent_[next_recent_++ % kRecent] = h;
    return nullptr;
  }
  Plan* oldest = &plans_[0];
  for (Plan& p : plans_) {
    if (p.used < oldest->used) oldest = &p;
  }
  if (oldest == last_) last_ = nullptr;
  oldest->used = ++clock_;
  oldest->key(h, flat);
  return oldest;
}

Plans::Outcome Plans::encode(const Flat& flat, const DictionaryData& d, std::string& out) {
  const Plan* plan = find(flat, d.id);
  if (plan == nullptr) return Outcome::absent;
  if (plan->general) return Outcome::general;
  // 35 decides the layout: it must be the plan's own.
  const char* type = flat[plan->type_view].text;
  if (type == nullptr || std::strcmp(type, plan->type.c_str()) != 0) return Outcome::general;
  std::string_view begin_string = d.begin_string;
  if (plan->begin_view != PlanStep::kNone) {
    const char* text = flat[plan->begin_view].text;
    if (text == nullptr) return Outcome::general;
    const TextScan scan = scan_text(text);
    if (scan.soh || scan.size == 0) return Outcome::general;
    begin_string = std::string_view(text, scan.size);
  }
  // Every value measured and checked before anything is written; a fault is the general
  // encoder's to report.
  const PlanStep* const steps = plan->steps.data();
  const std::size_t count = plan->steps.size();
  SmallVector<std::size_t, 96> sizes;
  sizes.resize_uninitialized(count);
  std::size_t body = plan->fixed;
  for (std::size_t i = 0; i < count; ++i) {
    if (steps[i].view == PlanStep::kNone) continue;
    const char* text = flat[steps[i].view].text;
    if (text == nullptr) return Outcome::general;
    const TextScan scan = scan_text(text);
    if (scan.soh || scan.size == 0) return Outcome::general;
    sizes[i] = scan.size;
    body += scan.size;
  }
  const std::size_t start = out.size();
  const std::size_t size = head_size(begin_string, body) + body + kChecksumField;
  out.resize(start + size + kWriteSlack);
  char* const first = &out[start];
  char* p = put_head(first, begin_string, body, plan->type);
  const char* const literals = plan->literals.data();
  for (std::size_t i = 0; i < count; ++i) {
    const PlanStep& step = steps[i];
    p = put_run(p, literals + step.literal, step.size);
    if (step.view == PlanStep::kNone) continue;
    p = put_run(p, flat[step.view].text, sizes[i]);
    *p++ = '\x01';
  }
  put_checksum(p, checksum(first, static_cast<std::size_t>(p - first)));
  out.resize(start + size);
  return Outcome::written;
}

}  // namespace orvo::fix::detail
