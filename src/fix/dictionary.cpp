// Dictionary and Layout: lookups over the tables a DictionaryBuilder made.
#include <algorithm>
#include <cctype>
#include <iterator>

#include "fix/dictionary_data.h"

namespace orvo::fix {

namespace {

// Looks up field types, tags, enumerated values and message layouts in sorted lists and
// tag-indexed tables, and builds the index that each layout needs for its own lookups. Filling a
// layout goes through set_members, which stores the members and then runs index; find and
// is_nested_only depend on what that leaves behind. A Dictionary is a light handle on shared,
// constant data, and without data it answers with zero, null, or an empty layout, string or list
// instead of failing. The binary searches hold only while their lists stay sorted by the key they
// search.
struct TypeName {
  FieldType type;
  const char* name;
};

// QuickFIX's names, and the older spellings its FIX 4.2 files use.
constexpr TypeName kTypeNames[] = {
    {FieldType::string, "STRING"},
    {FieldType::character, "CHAR"},
    {FieldType::boolean, "BOOLEAN"},
    {FieldType::integer, "INT"},
    {FieldType::length, "LENGTH"},
    {FieldType::num_in_group, "NUMINGROUP"},
    {FieldType::seq_num, "SEQNUM"},
    {FieldType::tag_num, "TAGNUM"},
    {FieldType::day_of_month, "DAYOFMONTH"},
    {FieldType::floating, "FLOAT"},
    {FieldType::quantity, "QTY"},
    {FieldType::price, "PRICE"},
    {FieldType::price_offset, "PRICEOFFSET"},
    {FieldType::amount, "AMT"},
    {FieldType::percentage, "PERCENTAGE"},
    {FieldType::utc_timestamp, "UTCTIMESTAMP"},
    {FieldType::utc_time_only, "UTCTIMEONLY"},
    {FieldType::utc_date_only, "UTCDATEONLY"},
    {FieldType::local_mkt_date, "LOCALMKTDATE"},
    {FieldType::tz_time_only, "TZTIMEONLY"},
    {FieldType::tz_timestamp, "TZTIMESTAMP"},
    {FieldType::month_year, "MONTHYEAR"},
    {FieldType::multiple_value_string, "MULTIPLEVALUESTRING"},
    {FieldType::multiple_char_value, "MULTIPLECHARVALUE"},
    {FieldType::currency, "CURRENCY"},
    {FieldType::exchange, "EXCHANGE"},
    {FieldType::country, "COUNTRY"},
    {FieldType::language, "LANGUAGE"},
    {FieldType::data, "DATA"},
    {FieldType::xml_data, "XMLDATA"},
    {FieldType::utc_date_only, "UTCDATE"},
    {FieldType::utc_date_only, "DATE"},
    {FieldType::utc_time_only, "TIME"},
    {FieldType::integer, "NUMINGROUP_INT"},
    {FieldType::multiple_value_string, "MULTIPLESTRINGVALUE"},
};

// Only a is raised to upper case, so b must already be upper case, as the names in kTypeNames are.
// The cast is needed because toupper is undefined for negative char values.
bool equal_ignoring_case(std::string_view a, const char* b) noexcept {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  // Both must end together: UTCDATE against UTCDATEONLY stops at i = 7 with b[7] = 'O', so a
  // prefix is no match.
  return i == a.size() && b[i] == '\0';
}

// One static instance, built at the first call, so the reference stays good after the caller
// returns.
const Layout& empty_layout() {
  static const Layout layout;
  return layout;
}

const detail::DictionaryData& empty_data() {
  static const detail::DictionaryData data;
  return data;
}

}  // namespace

FieldType field_type_from_name(std::string_view name) noexcept {
  for (const TypeName& t : kTypeNames) {
    if (equal_ignoring_case(name, t.name)) return t.type;
  }
  return FieldType::unknown;
}

// The first row with the type wins, so a type's preferred name must stand above its other
// spellings: utc_date_only gives UTCDATEONLY, not UTCDATE or DATE.
const char* field_type_name(FieldType type) noexcept {
  for (const TypeName& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  return "UNKNOWN";
}

// ---------------------------------------------------------------- Layout

Layout::Layout() = default;
Layout::~Layout() = default;

const Member* Layout::find(int tag) const noexcept {
  return detail::DictionaryData::member(*this, tag);
}

// The binary search relies on index leaving nested_only_ sorted.
bool Layout::is_nested_only(int tag) const noexcept {
  return std::binary_search(nested_only_.begin(), nested_only_.end(), tag);
}

namespace detail {

namespace {

// Where tag is or would go among the large tags' facts.
template <class Facts>
auto large_place(Facts& large, int tag) {
  return std::lower_bound(large.begin(), large.end(), tag,
                          [](const auto& e, int t) { return e.first < t; });
}

}  // namespace

const DictionaryData::TagFacts* DictionaryData::large_facts_of(int tag) const noexcept {
  const auto at = large_place(large_facts, tag);
  return at != large_facts.end() && at->first == tag ? &at->second : nullptr;
}

// Finds the record to write for tag, adding a default one if a large tag has none yet. Inserting
// at the place the search gave keeps large_facts in tag order, which large_facts_of needs, and
// asking twice for one tag adds no second entry.
DictionaryData::TagFacts& DictionaryData::facts_to_fill(int tag) {
  if (static_cast<std::size_t>(tag) < facts.size()) return facts[static_cast<std::size_t>(tag)];
  const auto at = large_place(large_facts, tag);
  if (at != large_facts.end() && at->first == tag) return at->second;
  return large_facts.insert(at, {tag, TagFacts()})->second;
}

// Each layout is a separate heap object, so the reference and any raw pointers to it survive
// growth of the layouts list.
Layout& DictionaryData::make_layout(DictionaryData& data) {
  data.layouts.push_back(std::make_unique<Layout>());
  return *data.layouts.back();
}

// Indexing comes last because it reads the stored members. It also walks into the groups they
// point to, so a group's members must be set before those of the layout around it; later changes
// to the group don't reach the outer nested_only_.
void DictionaryData::set_members(Layout& layout, std::vector<Member> members, int count_tag,
                                 std::string msg_type, std::string name, bool admin) {
  layout.members_ = std::move(members);
  layout.count_tag_ = count_tag;
  layout.msg_type_ = std::move(msg_type);
  layout.name_ = std::move(name);
  layout.admin_ = admin;
  index(layout);
}

void DictionaryData::index(Layout& layout) {
  layout.index_.clear();
  layout.index_.reserve(layout.members_.size());
  for (std::size_t i = 0; i < layout.members_.size(); ++i) {
    layout.index_.emplace_back(layout.members_[i].tag, i);
  }
  // Pairs sort by tag, then by position, which puts the largest tag at the back for the test
  // below.
  std::sort(layout.index_.begin(), layout.index_.end());
  // Layouts of the usual tags are looked up by a table: decoding asks one per field.
  constexpr int kDirectLimit = 4096;
  // Cleared first, so a layout that fails the test below keeps no table from an earlier run.
  layout.direct_.clear();
  const int top = layout.index_.empty() ? 0 : layout.index_.back().first;
  // Positions are stored as int16_t, hence fewer than 32768 members; -1 marks an absent tag.
  // Members 8, 9 and 35 give 36 entries, with 0, 1 and 2 at those places and -1 elsewhere.
  if (top < kDirectLimit && layout.members_.size() < 32768) {
    layout.direct_.assign(static_cast<std::size_t>(top) + 1, -1);
    for (const auto& [tag, at] : layout.index_) {
      layout.direct_[static_cast<std::size_t>(tag)] = static_cast<std::int16_t>(at);
    }
  }
  // Every tag inside the groups, at any depth, that is not a direct member.
  std::vector<int> nested;
  std::vector<const Layout*> pending;
  for (const Member& m : layout.members_) {
    if (m.group != nullptr) pending.push_back(m.group);
  }
  // An explicit stack takes the place of recursion. It empties only if no group contains itself,
  // directly or through others.
  while (!pending.empty()) {
    const Layout* g = pending.back();
    pending.pop_back();
    for (const Member& m : g->members_) {
      // This asks the layout being indexed, so its lookup tables have to be filled before the
      // walk. With 55 and 268 as direct members and a group holding 55, 269 and 270, only 269 and
      // 270 are kept.
      if (layout.find(m.tag) == nullptr) nested.push_back(m.tag);
      if (m.group != nullptr) pending.push_back(m.group);
    }
  }
  // A tag may occur in several groups; unique drops only adjacent repeats, so the sort must
  // precede it.
  std::sort(nested.begin(), nested.end());
  nested.erase(std::unique(nested.begin(), nested.end()), nested.end());
  layout.nested_only_ = std::move(nested);
}

const DictionaryData& DictionaryAccess::empty() noexcept {
  return empty_data();
}

}  // namespace detail

// ---------------------------------------------------------------- Dictionary

Dictionary::Dictionary() = default;
Dictionary::Dictionary(const Dictionary&) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary&) noexcept = default;
Dictionary::Dictionary(Dictionary&&) noexcept = default;
Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
Dictionary::~Dictionary() = default;
// Shares ownership of data, so copies of the dictionary are cheap and keep the tables alive. A
// null pointer gives an empty dictionary.
Dictionary::Dictionary(std::shared_ptr<const detail::DictionaryData> data) noexcept
    : data_(std::move(data)) {}

const Dictionary* Dictionary::builtin(std::string_view begin_string) {
  if (begin_string == "FIX.4.4") return &fix44();
  if (begin_string == "FIX.4.2") return &fix42();
  if (begin_string == "FIXT.1.1") return &fixt11();
  return nullptr;
}

// Under FIXT.1.1 the BeginString names only the session protocol, so the application version is
// chosen by this separate code.
const Dictionary* Dictionary::builtin_application(std::string_view appl_ver_id) {
  if (appl_ver_id == "9") return &fix50sp2();
  if (appl_ver_id == "6") return &fix44();
  if (appl_ver_id == "4") return &fix42();
  return nullptr;
}

const std::string& Dictionary::begin_string() const noexcept {
  return (data_ ? *data_ : empty_data()).begin_string;
}

const FieldInfo* Dictionary::field(int tag) const noexcept {
  return data_ ? data_->field(tag) : nullptr;
}

// Matches the exact case; 0 can mean "not found" because FIX tags start at 1.
int Dictionary::tag_of(std::string_view name) const noexcept {
  if (!data_) return 0;
  const auto& v = data_->tag_by_name;
  const auto at = std::lower_bound(v.begin(), v.end(), name,
                                   [](const std::pair<std::string, int>& e, std::string_view n) {
                                     // Comparing as views avoids building a std::string for name.
                                     return std::string_view(e.first) < n;
                                   });
  return at != v.end() && at->first == name ? at->second : 0;
}

FieldType Dictionary::type_of(int tag) const noexcept {
  const FieldInfo* f = field(tag);
  return f == nullptr ? FieldType::unknown : f->type;
}

// Gives 0 both for an unknown tag and for a field with no length partner. In standard FIX, RawData
// 96 gives 95, and data_tag_of goes the other way.
int Dictionary::length_tag_of(int data_tag) const noexcept {
  const FieldInfo* f = field(data_tag);
  return f == nullptr ? 0 : f->length_tag;
}

int Dictionary::data_tag_of(int length_tag) const noexcept {
  const FieldInfo* f = field(length_tag);
  return f == nullptr ? 0 : f->data_tag;
}

namespace {

// The first of tag's values in the dictionary's list, which is ordered by tag.
auto first_value(const std::vector<detail::DictionaryData::Value>& v, int tag) {
  // Compares tags alone, so callers walk on from here until the tag changes.
  return std::lower_bound(v.begin(), v.end(), tag,
                          [](const detail::DictionaryData::Value& e, int t) { return e.tag < t; });
}

}  // namespace

std::vector<FieldValue> Dictionary::values(int tag) const {
  std::vector<FieldValue> out;
  if (!data_) return out;
  for (auto at = first_value(data_->values, tag); at != data_->values.end() && at->tag == tag;
       ++at) {
    out.push_back(FieldValue{at->value, at->name});
  }
  return out;
}

// The result is a view, not a copy, so it mustn't outlive the dictionary's data. It is empty when
// the value isn't listed.
std::string_view Dictionary::value_name(int tag, std::string_view value) const noexcept {
  if (!data_) return {};
  std::string_view name;  // the last one given
  for (auto at = first_value(data_->values, tag); at != data_->values.end() && at->tag == tag;
       ++at) {
    if (at->value == value) name = at->name;
  }
  return name;
}

const Layout& Dictionary::header() const noexcept {
  return data_ && data_->header ? *data_->header : empty_layout();
}

const Layout& Dictionary::trailer() const noexcept {
  return data_ && data_->trailer ? *data_->trailer : empty_layout();
}

bool Dictionary::is_header_tag(int tag) const noexcept {
  return header().find(tag) != nullptr;
}

bool Dictionary::is_trailer_tag(int tag) const noexcept {
  return trailer().find(tag) != nullptr;
}

const Layout* Dictionary::message(std::string_view msg_type) const noexcept {
  if (!data_) return nullptr;
  // One-character types index a table directly: "D" reads entry 68, which is null if there is no
  // such message. The cast keeps bytes of 128 and above from turning negative and passing the
  // test; they go to the search below, as do longer types such as "AE".
  if (msg_type.size() == 1 && static_cast<unsigned char>(msg_type[0]) < 128) {
    return data_->by_char_type[static_cast<unsigned char>(msg_type[0])];
  }
  const auto& v = data_->by_type;
  const auto at =
      std::lower_bound(v.begin(), v.end(), msg_type,
                       [](const std::pair<std::string, const Layout*>& e, std::string_view t) {
                         return std::string_view(e.first) < t;
                       });
  return at != v.end() && at->first == msg_type ? at->second : nullptr;
}

std::vector<const Layout*> Dictionary::messages() const {
  return data_ ? data_->messages : std::vector<const Layout*>();
}

// Looks up by count tag alone, whatever message the group belongs to; null means no group is
// recorded for it.
const Layout* Dictionary::any_group(int count_tag) const noexcept {
  if (!data_) return nullptr;
  const auto found = data_->any_group.find(count_tag);
  return found == data_->any_group.end() ? nullptr : found->second;
}

}  // namespace orvo::fix
