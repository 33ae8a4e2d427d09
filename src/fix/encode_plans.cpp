// The kept plans of the encoder: see encode_plans.h.
#include "fix/encode_plans.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <typeinfo>

#include "fix/field_scan.h"
#include "fix/text_scan.h"
#include "fix/wire_append.h"
#include "platform/thread_cache.h"

namespace orvo::fix::detail {

namespace {

// Room a value may take past where it starts: texts of up to 31 bytes are copied in 32. A
// longer one makes room of its own.
constexpr std::size_t kValueRoom = 32;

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

// text is expected's bytes and no more. Up to 7 bytes in one masked word (a field's text can
// be read 64 bytes from its start); longer ones byte by byte, never past text's NUL.
bool same_text(const char* text, const std::string& expected, std::uint64_t word,
               std::uint64_t mask) noexcept {
  if (text == nullptr) return false;
  if (mask != 0) {
    std::uint64_t got;
    std::memcpy(&got, text, sizeof got);
    return (got & mask) == word;
  }
  const char* e = expected.c_str();
  for (std::size_t i = 0;; ++i) {
    if (text[i] != e[i]) return false;
    if (e[i] == '\0') return true;
  }
}

// The word and mask same_text takes for expected.
void text_word(const std::string& expected, std::uint64_t& word, std::uint64_t& mask) noexcept {
  word = mask = 0;
  if (expected.size() >= 8) return;
  std::memcpy(&word, expected.c_str(), expected.size() + 1);
  std::memset(&mask, 0xFF, expected.size() + 1);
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
  std::size_t n = group.viewAll(views_.begin(), views_.capacity());
  if (n > views_.capacity()) {
    if (n > kMost) return false;
    views_.reserve(n);
    n = group.viewAll(views_.begin(), views_.capacity());
  }
  views_.resize_uninitialized(n);
  return true;
}

std::uint32_t Flat::count(const UniversalFieldView& v) noexcept {
  if (v.list == nullptr) return 0;
  return static_cast<std::uint32_t>(v.list->UniversalFieldGroupList::size());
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
  head.clear();
  type.clear();
  begin.clear();
  type_view = begin_view = PlanStep::kNone;
  digits = 1;
  room = 0;
  general = false;
  shape.clear();
  shaped = true;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const char* name = flat[i].name;
    UniversalFieldShape& s = shape.emplace_back();
    std::memset(s.name, 0, sizeof s.name);
    const std::size_t length = std::strlen(name);
    if (length < sizeof s.name) {
      std::memcpy(s.name, name, length);
    } else {
      shaped = false;
    }
    s.type = static_cast<std::int32_t>(flat[i].type);
    s.count = Flat::count(flat[i]);
    bool long_name = false;
    const std::uint64_t mask = name_mask(name, long_name);
    Name n{first_word(name) & mask,
           mask,
           static_cast<std::uint32_t>(flat[i].type),
           Flat::count(flat[i]),
           PlanStep::kNone,
           flat[i].type == IField::TYPE_LIST || long_name};
    if (long_name) {
      n.tail = static_cast<std::uint32_t>(tails.size());
      tails.append(name + 8).push_back('\0');
    }
    names.push_back(n);
  }
}

bool Plan::matches(const Flat& flat) const noexcept {
  if (flat.size() != names.size()) return false;
  const UniversalFieldView* v = flat.data();
  for (const Name *n = names.data(), *end = n + names.size(); n != end; ++n, ++v) {
    if ((first_word(v->name) & n->mask) != n->word ||
        static_cast<std::uint32_t>(v->type) != n->type) {
      return false;
    }
    if (!n->more) continue;
    if (v->list != nullptr && Flat::count(*v) != n->count) return false;
    if (n->tail != PlanStep::kNone && std::strcmp(v->name + 8, tails.c_str() + n->tail) != 0) {
      return false;
    }
  }
  return true;
}

bool Plan::finish(std::string_view begin_string) {
  begin.assign(begin_string.data(), begin_string.size());
  text_word(type, type_word, type_mask);
  text_word(begin, begin_word, begin_mask);
  head.assign("8=").append(begin).append(
      "\x01"
      "9=");
  const std::string from = std::move(literals);
  literals.clear();
  std::vector<PlanStep> made;
  // The text before the next value.
  std::string before = "35=" + type + '\x01';
  for (const PlanStep& step : steps) {
    before.append(from, step.literal, step.size);
    if (step.view == PlanStep::kNone) continue;
    if (before.size() > PlanStep::kLongest) return false;
    made.push_back(PlanStep{static_cast<std::uint32_t>(literals.size()),
                            static_cast<std::uint32_t>(before.size()), step.view});
    literals.append(before);
    before.assign(1, '\x01');
  }
  if (before.size() > PlanStep::kLongest) return false;
  end = PlanStep{static_cast<std::uint32_t>(literals.size()),
                 static_cast<std::uint32_t>(before.size()), PlanStep::kNone};
  literals.append(before);
  sohs = 2 + static_cast<std::size_t>(std::count(literals.begin(), literals.end(), '\x01'));
  literals.append(PlanStep::kLongest, '\0');
  steps = std::move(made);
  // The head with a length of up to 20 digits; each step's text and value of up to 31 bytes,
  // copied in 32; the end's text in 16s, 32 zero bytes for the sum's loads, the checksum.
  room = head.size() + 21 + end.size + 32 + kChecksumField;
  for (const PlanStep& s : steps) room += s.size + kValueRoom;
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
    h ^= (first_word(name) & name_mask(name, tail)) + static_cast<std::uint32_t>(flat[i].type) +
         (static_cast<std::uint64_t>(Flat::count(flat[i])) << 3);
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

namespace {

// Copies a plan's text of n bytes (n <= kLongest) at s, which has kLongest bytes behind it, in
// 16-byte stores: p has room for n rounded up to 16.
inline void put_literal(char* p, const char* s, std::size_t n) noexcept {
#ifdef ORVO_FIX_WIDE_READS
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  if (n <= 16) return;
  for (std::size_t i = 16; i < n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  }
#else
  std::memcpy(p, s, n);
#endif
}

// Copies the text at s, up to its NUL, to p: its end, or null where the text is empty. An SOH
// in it is copied too, for the count of the whole message to find. Texts of up to 31 bytes are
// found and copied in the same 16-byte loads: a field's text can always be read 64 bytes from
// its start (UniversalFieldView); p has 32 bytes of room. A longer text is measured first, and
// grow(bytes) makes room for it and returns the new p.
template <class Grow>
inline char* put_value(char* p, const char* s, Grow&& grow) {
#ifdef ORVO_FIX_WIDE_READS
  const __m128i zero = _mm_setzero_si128();
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), first);
  auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, zero)));
  std::size_t n = 0;
  if (nuls == 0) {
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), second);
    nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(second, zero)));
    n = 16;
  }
  if (nuls != 0) {
    n += static_cast<std::size_t>(__builtin_ctzll(nuls));
    return n != 0 ? p + n : nullptr;
  }
#endif
  const std::size_t size = std::strlen(s);
  if (size == 0) return nullptr;
  if (size >= kValueRoom) p = grow(size);
  return put_bytes(p, s, size);
}

// The byte sum of data[0, size) modulo 256, and in sohs how many of those bytes are SOH. With
// SSE2 in 16-byte loads, of which the last may take up to 31 zero bytes past the end: the
// caller has put them there.
inline unsigned sum_and_sohs(const char* data, std::size_t size, std::size_t& sohs) noexcept {
#ifdef ORVO_FIX_WIDE_READS
  const __m128i zero = _mm_setzero_si128();
  const __m128i soh = _mm_set1_epi8(1);
  __m128i sums = zero;
  // Each half's total in its low 32 bits (the sums may wrap there: only their low byte counts).
  const auto total = [](__m128i v) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v)) +
           static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v)));
  };
  if (size <= 127 * 32) {
    // 32 bytes a turn, the SOHs counted per byte lane: two a turn at most, for 127 turns.
    __m128i lanes = zero;
    __m128i more = zero;
    for (std::size_t i = 0; i < size; i += 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
      sums = _mm_add_epi32(sums, _mm_sad_epu8(a, zero));
      more = _mm_add_epi32(more, _mm_sad_epu8(b, zero));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(a, soh));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b, soh));
    }
    sohs = total(_mm_sad_epu8(lanes, zero));
    return (total(sums) + total(more)) & 0xFFu;
  }
  __m128i hits = zero;  // 255 for each SOH
  for (std::size_t i = 0; i < size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
    hits = _mm_add_epi32(hits, _mm_sad_epu8(_mm_cmpeq_epi8(bytes, soh), zero));
  }
  sohs = total(hits) / 255;  // reaching 2^32 only past 16 MiB of SOHs
  return total(sums) & 0xFFu;
#else
  unsigned sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) {
    sum += static_cast<unsigned char>(data[i]);
    count += data[i] == '\x01' ? 1 : 0;
  }
  sohs = count;
  return sum & 0xFFu;
#endif
}

}  // namespace

Plans::Outcome Plans::encode(const Flat& flat, const DictionaryData& d, std::string& out) {
  Plan* const plan = find(flat, d.id);
  if (plan == nullptr) return Outcome::absent;
  if (plan->general) return Outcome::general;
  const UniversalFieldView* const views = flat.data();
  return write(
      *plan, [views](std::size_t i) { return views[i].text; }, out);
}

Plans::Outcome Plans::encode_again(const UniversalFieldGroup& group, const DictionaryData& d,
                                   std::string& out) {
  Plan* const plan = last_;
  if (plan == nullptr || plan->dictionary != d.id || !plan->shaped || plan->general) {
    return Outcome::absent;
  }
  const std::size_t n = plan->shape.size();
  if (texts_.size() < n) texts_.resize(n);
  const char** const texts = texts_.data();
  if (!group.textsIfShaped(plan->shape.data(), n, texts)) return Outcome::absent;
  plan->used = ++clock_;
  return write(
      *plan, [texts](std::size_t i) { return texts[i]; }, out);
}

template <class Text>
Plans::Outcome Plans::write(Plan& plan, Text&& text, std::string& out) {
  // 35 decides the layout and 8 the head: they must be the plan's own.
  if (!same_text(text(plan.type_view), plan.type, plan.type_word, plan.type_mask)) {
    return Outcome::general;
  }
  if (plan.begin_view != PlanStep::kNone &&
      !same_text(text(plan.begin_view), plan.begin, plan.begin_word, plan.begin_mask)) {
    return Outcome::general;
  }
  // The body goes after room for a length of as many digits as the last one had; the values are
  // measured as they are copied, and a fault leaves out as it was for the general encoder. The
  // plan's room holds every text and value of up to 31 bytes; a longer value makes more.
  const std::size_t start = out.size();
  const std::size_t head = plan.head.size() + plan.digits + 1;
  out.resize(start + plan.room);
  char* first = &out[start];
  char* p = first + head;
  // Room for more bytes at p and, after them, all the plan's room again; by half the output
  // again at least, so that many long values cost few resizes.
  auto grow = [&](std::size_t more) {
    const auto at = static_cast<std::size_t>(p - first);
    const std::size_t need = start + at + more + plan.room;
    if (out.size() < need) {
      out.resize(std::max(need, out.size() + out.size() / 2));
      first = &out[start];
      p = first + at;
    }
    return p;
  };
  const char* const literals = plan.literals.data();
  for (const PlanStep *step = plan.steps.data(), *last = step + plan.steps.size(); step != last;
       ++step) {
    // Read before the stores, which could change it for all the compiler knows.
    const PlanStep here = *step;
    const char* value = text(here.view);
    put_literal(p, literals + here.literal, here.size);
    p += here.size;
    p = value != nullptr ? put_value(p, value, grow) : nullptr;
    if (p == nullptr) {
      out.resize(start);
      return Outcome::general;
    }
  }
  put_literal(p, literals + plan.end.literal, plan.end.size);
  p += plan.end.size;
  // The length's digits as many as reserved, else the body moves.
  const std::size_t body = static_cast<std::size_t>(p - first) - head;
  // As many digits as the last time, mostly.
  static constexpr std::size_t kTens[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
  const std::size_t digits =
      plan.digits < 10 && body >= kTens[plan.digits - 1] && body < kTens[plan.digits]
          ? plan.digits
          : decimal_digits(body);
  if (digits != plan.digits) {
    grow(digits);  // then room for every step again, whatever the body took
    const auto shift =
        static_cast<std::ptrdiff_t>(digits) - static_cast<std::ptrdiff_t>(plan.digits);
    std::memmove(first + head + shift, first + head, body);
    p += shift;
    plan.digits = digits;
  }
  char* q = put_bytes(first, plan.head.data(), plan.head.size());
  q = std::to_chars(q, q + digits, body).ptr;
  *q = '\x01';
  // The checksum, and the values' SOHs found: more than the plan's own.
  std::memset(p, 0, 32);
  std::size_t sohs = 0;
  const unsigned sum = sum_and_sohs(first, static_cast<std::size_t>(p - first), sohs);
  if (sohs != plan.sohs) {
    out.resize(start);
    return Outcome::general;
  }
  p = put_checksum(p, sum);
  out.resize(start + static_cast<std::size_t>(p - first));
  return Outcome::written;
}

}  // namespace orvo::fix::detail
