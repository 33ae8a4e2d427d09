// Encoding the library's own messages by kept plans (internal).
//
// A message of the library's own classes is read without virtual calls: the fields of the
// message and of its lists' entries, depth first as the encoder walks them (Flat). A thread keeps
// the wire plan of the last message shapes it encoded more than once (Plans): a shape is the
// dictionary, every field's name and type and every list's count, which together decide what
// goes on the wire in which order; the plan is that order, the tags' texts and the group counts
// ready to copy. A message of a kept shape then costs only its values: each is measured and
// checked as it is copied, and a fault undoes the writing. Anything a plan does not cover (numbers,
// data fields, a faulty value) goes to the general encoder, which also makes the plans, so both
// give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fix/dictionary_data.h"
#include "fix/small_vector.h"
#include "orvo/message.h"

namespace orvo::fix::detail {

// Room past a message's end while writing: put_run writes 16 bytes for a shorter run.
constexpr std::size_t kWriteSlack = 16;

unsigned decimal_digits(std::size_t v) noexcept;
// The bytes of "8=<begin>|9=<body>|"; then the message's start, 35 included, written at p.
std::size_t head_size(std::string_view begin_string, std::size_t body) noexcept;
char* put_head(char* p, std::string_view begin_string, std::size_t body,
               std::string_view type) noexcept;

class Flat {
 public:
  static constexpr std::size_t kMost = 1024;  // fields; a larger message takes the general path

  // The group of message where it is one of the library's own classes (not a class derived from
  // them, which may answer otherwise), else null.
  static const UniversalFieldGroup* own_group(const IFieldGroup& message) noexcept;

  // Takes group's fields and, after them, its lists' entries; false past kMost fields.
  bool take(const UniversalFieldGroup& group);

  std::size_t size() const noexcept { return views_.size(); }
  const UniversalFieldView* data() const noexcept { return views_.begin(); }
  const UniversalFieldView& operator[](std::size_t i) const noexcept { return views_[i]; }
  // The entries of a list field, 0 for any other.
  static std::uint32_t count(const UniversalFieldView& v) noexcept;
  // The index of field f among the views, or size().
  std::size_t index_of(const IField* f) const noexcept;

 private:
  SmallVector<UniversalFieldView, 128> views_;
};

// What the general encoder hands a plan, in wire order: a text to copy, then, unless view is
// kNone, that field's value and an SOH.
struct PlanStep {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  static constexpr std::uint32_t kLongest = 48;  // of a text; steps are merged up to it
  std::uint32_t literal;                         // offset in the plan's literals
  std::uint32_t size;
  std::uint32_t view;
};

struct Plan {
  struct Name {
    std::uint64_t word;  // the name's first 8 bytes, masked
    std::uint64_t mask;  // a name shorter than 8: its bytes and the NUL
    std::uint32_t type;
    std::uint32_t count;  // a list's entries
    std::uint32_t tail;   // names of 8 bytes or more: the offset of the rest in tails, else kNone
    bool more;            // a list or a tail: more to compare than the word and the type
  };

  std::uint64_t dictionary = 0;  // 0: no plan
  std::uint64_t hash = 0;
  std::uint64_t used = 0;
  std::vector<Name> names;
  std::string tails;
  // The body: each step the text before a value (the SOH after the value before, a tag, "=",
  // any group counts between), 35 in the first; then the text after the last value.
  std::vector<PlanStep> steps;
  PlanStep end{0, 0, PlanStep::kNone};
  std::string literals;  // with kLongest bytes to spare, so that texts copy in 16s
  std::size_t sohs = 0;  // in the message, where no value holds one
  std::string head;      // "8=<begin><SOH>9="
  std::string type;      // 35's value, which decides the layout
  std::string begin;     // 8's value
  // Each as one masked word with its NUL where it has fewer than 8 bytes (else mask 0).
  std::uint64_t type_word = 0;
  std::uint64_t type_mask = 0;
  std::uint64_t begin_word = 0;
  std::uint64_t begin_mask = 0;
  std::uint32_t type_view = PlanStep::kNone;   // 35's field
  std::uint32_t begin_view = PlanStep::kNone;  // 8's field; kNone: the dictionary's text
  std::size_t digits = 1;                      // of the body's length, the last time
  std::size_t room = 0;                        // what the last message took, and more
  std::vector<UniversalFieldShape> shape;      // the names as the core compares them
  bool shaped = false;                         // every name short enough for shape
  bool general = false;  // a shape the plans do not cover: kept so as not to be tried again

  // Sets names from flat and leaves the plan unused (dictionary 0) until the encoder has filled
  // the rest and set dictionary.
  void key(std::uint64_t shape_hash, const Flat& flat);
  bool matches(const Flat& flat) const noexcept;
  // After the encoder's steps (each a tag's text and a value, or a group's count): 35 put
  // first, each value's SOH and a count's text joined to the next tag's, the head made; false
  // when there is no such plan.
  bool finish(std::string_view begin_string);
};

class Plans {
 public:
  static Plans& of_thread();

  enum class Outcome {
    written,  // out has the message
    general,  // out untouched: the general encoder's, whose plan this would not be
    absent,   // out untouched: no plan kept for the shape
  };
  // Appends the message's wire bytes to out by a kept plan, where one fits and every value is
  // sound (a faulty one is the general encoder's to report).
  Outcome encode(const Flat& flat, const DictionaryData& d, std::string& out);
  // The same by the plan used last, asking the core only for group's texts, where group has
  // that plan's shape (else absent).
  Outcome encode_again(const UniversalFieldGroup& group, const DictionaryData& d, std::string& out);
  // A plan to fill for flat's shape, when the shape came lately (else null); the caller sets
  // general if it cannot fill it, then the plan's dictionary.
  Plan* make(const Flat& flat, const DictionaryData& d);

 private:
  static constexpr std::size_t kPlans = 8;
  static constexpr std::size_t kRecent = 16;
  static std::uint64_t hash_of(std::uint64_t dictionary, const Flat& flat) noexcept;
  Plan* find(const Flat& flat, std::uint64_t dictionary) noexcept;
  // The message by plan, the i-th field's text being text(i).
  template <class Text>
  static Outcome write(Plan& plan, Text&& text, std::string& out);

  Plan plans_[kPlans];
  Plan* last_ = nullptr;
  std::uint64_t clock_ = 0;
  std::uint64_t recent_[kRecent] = {};
  std::size_t next_recent_ = 0;
  std::vector<const char*> texts_;  // encode_again's, kept for the next message
};

}  // namespace orvo::fix::detail
