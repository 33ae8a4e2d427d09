// The FIX codec beside QuickFIX in one run: decoding an ExecutionReport of 32 fields and a
// MarketDataSnapshotFullRefresh with 10 entries into a message (QuickFIX: FIX::Message(string,
// DataDictionary)), encoding the same messages (QuickFIX: toString; orvo's also as the setters
// build them, "encode/er32built"), and framing a stream of 10,000 mixed messages beside a plain
// memchr scan of the same bytes. Both sides use the same
// FIX 4.4 dictionary file. Decoding reports allocations per message beside those of a copy of
// the decoded message and of building it with the setters as a program would: what its own
// storage needs. Encoding has a floor beside it ("encode/er32/walk"): a walk over the message's
// fields through its interface that takes what any encoder must and writes nothing.
// The field level runs beside hffix where it is built in (ORVO_HFFIX_INCLUDE_DIR): the framing
// checked and every field read in place ("field/..."), and a message written field by field
// ("write/...").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "orvo/fix/fix.h"
#ifdef ORVO_HAVE_HFFIX
#include "peers/hffix_peer.h"
#endif
#include "peers/quickfix_codec_peer.h"
#include "ratio_reporter.h"

namespace {

namespace peers = orvo_bench::peers;
using orvo_bench::runCountingAllocations;

struct CodecDeleter {
  void operator()(peers::QfCodec* c) const noexcept { peers::qfCodecDestroy(c); }
  void operator()(peers::QfParsed* m) const noexcept { peers::qfCodecDestroy(m); }
};

const orvo::fix::Dictionary& dictionary() {
  static const orvo::fix::Dictionary d =
      orvo::fix::Dictionary::load_file(ORVO_FIX44_XML).dictionary;
  return d;
}

const peers::QfCodec* quickfix() {
  static const std::unique_ptr<peers::QfCodec, CodecDeleter> codec(
      peers::qfCodecCreate(ORVO_FIX44_XML));
  return codec.get();
}

void header(UniversalMessage& m, int seq) {
  m.setValue("8", "FIX.4.4");
  m.setValue("49", "EXCHANGE");
  m.setValue("56", "CLIENT01");
  m.setValueInt("34", seq);
  m.setValue("52", "20261225-08:15:30.123");
}

std::string wire(const UniversalMessage& m) {
  std::string out;
  orvo::fix::encode(m, dictionary(), out);
  return out;
}

// 8, 9, 35, 4 more header fields, 20 body fields, a party of 3 fields under its count, 10.
const std::string& execution_report() {
  static const std::string w = [] {
    UniversalMessage m(nullptr, "8");
    header(m, 1001);
    const char* const texts[][2] = {{"37", "OID-778899"},
                                    {"11", "CL-2026-000123"},
                                    {"17", "EXEC-55501"},
                                    {"150", "F"},
                                    {"39", "1"},
                                    {"1", "ACC-42"},
                                    {"55", "EUR/USD"},
                                    {"54", "1"},
                                    {"40", "2"},
                                    {"59", "0"},
                                    {"15", "EUR"},
                                    {"58", "partial fill"},
                                    {"60", "20261225-08:15:30.120"}};
    for (const auto& t : texts) m.setValue(t[0], t[1]);
    m.setValueDouble("38", 1000000);
    m.setValueDouble("44", 1.08525);
    m.setValueDouble("32", 250000);
    m.setValueDouble("31", 1.08524);
    m.setValueDouble("151", 750000);
    m.setValueDouble("14", 250000);
    m.setValueDouble("6", 1.08524);
    UniversalFieldGroupList parties;
    UniversalFieldGroup p;
    p.setValue("448", "BANK-A");
    p.setValue("447", "D");
    p.setValueInt("452", 1);
    parties.put(&p);
    m.setValue("453", &parties);
    return wire(m);
  }();
  return w;
}

// 8, 9, 35, 4 more header fields, 262, 55, and 10 entries of 269, 270, 271, 290 under 268, 10.
const std::string& snapshot() {
  static const std::string w = [] {
    UniversalMessage m(nullptr, "W");
    header(m, 1002);
    m.setValue("262", "MDREQ-7");
    m.setValue("55", "EUR/USD");
    UniversalFieldGroupList entries;
    for (int i = 0; i < 10; ++i) {
      UniversalFieldGroup e;
      e.setValue("269", i % 2 == 0 ? "0" : "1");
      e.setValueDouble("270", 1.085 + (i % 2 == 0 ? -1 : 1) * 0.00001 * (i / 2 + 1));
      e.setValueInt("271", 1000000 * (i / 2 + 1));
      e.setValueInt("290", i / 2 + 1);
      entries.put(&e);
    }
    m.setValue("268", &entries);
    return wire(m);
  }();
  return w;
}

const std::string& heartbeat() {
  static const std::string w = [] {
    UniversalMessage m(nullptr, "0");
    header(m, 1003);
    return wire(m);
  }();
  return w;
}

const std::string& wire_of(int which) {
  return which == 0 ? execution_report() : snapshot();
}

void check(benchmark::State& state, bool ok, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// Sets source's fields on target one by one: each group filled and put into a new list, the
// list set on target.
void rebuild(const IFieldGroup& source, IFieldGroup& target) {
  for (const IField* f = source.getFirst(); f != nullptr; f = source.getNext()) {
    if (f->getDataType() != IField::TYPE_LIST) {
      target.setValue(f->getName(), f->getValueString());
      continue;
    }
    const IFieldGroupList* list = f->getValueList();
    UniversalFieldGroupList copy;
    const IFieldGroup* g = list->getFirst();
    for (int i = 0; i < list->size() && g != nullptr; ++i, g = list->getNext()) {
      UniversalFieldGroup entry;
      rebuild(*g, entry);
      copy.put(&entry);
    }
    target.setValue(f->getName(), &copy);
  }
}

void decodeOrvo(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  UniversalMessage m;
  runCountingAllocations(state, [&] {
    UniversalMessage out;
    benchmark::DoNotOptimize(orvo::fix::decode(w, dictionary(), out).error);
  });
  check(state, static_cast<bool>(orvo::fix::decode(w, dictionary(), m)), "orvo does not decode");
  const std::size_t before = orvo_bench::allocationCount();
  {
    const UniversalMessage copy(m);  // NOLINT(performance-unnecessary-copy-initialization)
    benchmark::DoNotOptimize(&copy);
  }
  state.counters["storage allocs"] = static_cast<double>(orvo_bench::allocationCount() - before);
  // The same message built with the setters the way a program builds one.
  const std::size_t before_put = orvo_bench::allocationCount();
  {
    UniversalMessage fresh;
    rebuild(m, fresh);
    benchmark::DoNotOptimize(&fresh);
  }
  state.counters["setter allocs"] = static_cast<double>(orvo_bench::allocationCount() - before_put);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}

// Decoding into one message kept from one decode to the next, as a program that reads into the
// same message does: a message of the shape it holds already goes into its fields.
void decodeReuseOrvo(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  UniversalMessage out;
  runCountingAllocations(
      state, [&] { benchmark::DoNotOptimize(orvo::fix::decode(w, dictionary(), out).error); });
  UniversalMessage fresh;
  orvo::fix::decode(w, dictionary(), fresh);
  check(state, wire(out) == wire(fresh) && wire(out) == w, "orvo decodes another message");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}

void decodeReuseQuickFix(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  check(state, quickfix() != nullptr, "QuickFIX does not load the dictionary");
  if (quickfix() == nullptr) return;
  const std::unique_ptr<peers::QfParsed, CodecDeleter> m(peers::qfCodecParse(quickfix(), w));
  check(state, m != nullptr, "QuickFIX does not decode");
  if (m == nullptr) return;
  runCountingAllocations(
      state, [&] { benchmark::DoNotOptimize(peers::qfCodecDecodeInto(quickfix(), m.get(), w)); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}

// A message's fields with names and values already split, each group's in the byte order of its
// names (the order a group keeps, so that every setter appends), and lists with their entries.
struct SplitField {
  std::string name;
  std::string value;  // a text, or a binary value's bytes
  int type = IField::TYPE_STRING;
  std::vector<std::vector<SplitField>> entries;  // of a list
};

std::vector<SplitField> split(const IFieldGroup& group) {
  std::vector<SplitField> fields;
  for (const IField* f = group.getFirst(); f != nullptr; f = group.getNext()) {
    SplitField s;
    s.name = f->getName();
    s.type = f->getDataType();
    if (s.type == IField::TYPE_LIST) {
      const IFieldGroupList* list = f->getValueList();
      const IFieldGroup* g = list->getFirst();
      for (int i = 0; i < list->size() && g != nullptr; ++i, g = list->getNext()) {
        s.entries.push_back(split(*g));
      }
    } else if (s.type == IField::TYPE_BINARY) {
      int size = 0;
      const void* data = f->getValueBinary(size);
      s.value.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    } else {
      s.value = f->getValueString();
    }
    fields.push_back(std::move(s));
  }
  std::sort(fields.begin(), fields.end(),
            [](const SplitField& a, const SplitField& b) { return a.name < b.name; });
  return fields;
}

// The cheapest setters a decoder on the message's public interface can issue: one setter a field
// in the order the group keeps, and each list set empty, then its entries put blank and filled
// where the list holds them (a filled entry would be copied by put, a filled list by the setter).
template <class Group>
void setAll(const std::vector<SplitField>& fields, Group& group) {
  for (const SplitField& f : fields) {
    if (f.type == IField::TYPE_BINARY) {
      group.setValueBinary(f.name.c_str(), f.value.data(), static_cast<int>(f.value.size()));
    } else if (f.type != IField::TYPE_LIST) {
      group.setValue(f.name.c_str(), f.value.c_str());
    } else {
      const UniversalFieldGroupList none;
      group.setValue(f.name.c_str(), &none);
      auto* list = const_cast<UniversalFieldGroupList*>(
          static_cast<const UniversalFieldGroupList*>(group.getValueList(f.name.c_str())));
      const UniversalFieldGroup blank;
      for (std::size_t i = 0; i < f.entries.size(); ++i) {
        list->put(&blank);
        const IFieldGroup* last = i == 0 ? list->getFirst() : list->getNext();
        setAll(f.entries[i],
               *const_cast<UniversalFieldGroup*>(static_cast<const UniversalFieldGroup*>(last)));
      }
    }
  }
}

// The floor of decoding into a UniversalMessage: the message built from the split fields, made
// and destroyed as decodeOrvo's is.
void decodeSetters(benchmark::State& state, int which) {
  UniversalMessage decoded;
  const bool ok = static_cast<bool>(orvo::fix::decode(wire_of(which), dictionary(), decoded));
  check(state, ok, "orvo does not decode");
  if (!ok) return;
  const std::vector<SplitField> fields = split(decoded);
  runCountingAllocations(state, [&] {
    UniversalMessage out;
    setAll(fields, out);
    benchmark::DoNotOptimize(&out);
  });
  UniversalMessage built;
  setAll(fields, built);
  std::string again;
  orvo::fix::encode(built, dictionary(), again);
  check(state, again == wire_of(which), "the setters built another message");
}

void decodeQuickFix(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  check(state, quickfix() != nullptr, "QuickFIX does not load the dictionary");
  if (quickfix() == nullptr) return;
  runCountingAllocations(state,
                         [&] { benchmark::DoNotOptimize(peers::qfCodecDecode(quickfix(), w)); });
  check(state, peers::qfCodecDecode(quickfix(), w), "QuickFIX does not decode");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}

void encodeOrvo(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  UniversalMessage m;
  orvo::fix::decode(w, dictionary(), m);
  std::string out;
  runCountingAllocations(state, [&] {
    out.clear();
    benchmark::DoNotOptimize(orvo::fix::encode(m, dictionary(), out).error);
  });
  check(state, out == w, "orvo's encoding differs from the wire it was decoded from");
}

// The same from a message a program built field by field with the setters: its fields kept in
// blocks as they were added, where a decoded message holds them in one.
void encodeBuiltOrvo(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  UniversalMessage decoded;
  orvo::fix::decode(w, dictionary(), decoded);
  UniversalMessage m;
  setAll(split(decoded), m);
  std::string out;
  runCountingAllocations(state, [&] {
    out.clear();
    benchmark::DoNotOptimize(orvo::fix::encode(m, dictionary(), out).error);
  });
  check(state, out == w, "orvo's encoding differs from the wire the message was built from");
}

// The floor of encoding through the message's interface: every field's name, type and text
// through the virtual calls the way any encoder must take them, lists entered, names and texts
// measured; nothing is ordered, checked or written.
std::size_t walk(const IFieldGroup& group) {
  std::size_t bytes = 0;
  for (const IField* f = group.getFirst(); f != nullptr; f = group.getNext()) {
    bytes += std::strlen(f->getName());
    if (f->getDataType() == IField::TYPE_LIST) {
      const IFieldGroupList* list = f->getValueList();
      const IFieldGroup* entry = list->getFirst();
      for (int i = 0; i < list->size() && entry != nullptr; ++i, entry = list->getNext()) {
        bytes += walk(*entry);
      }
    } else if (const char* text = f->getValueString(); text != nullptr) {
      bytes += std::strlen(text);
    }
  }
  return bytes;
}

void encodeWalk(benchmark::State& state, int which) {
  UniversalMessage m;
  orvo::fix::decode(wire_of(which), dictionary(), m);
  std::size_t bytes = 0;
  runCountingAllocations(state, [&] {
    bytes = walk(m);
    benchmark::DoNotOptimize(bytes);
  });
  check(state, bytes > 0, "nothing walked");
}

void encodeQuickFix(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  check(state, quickfix() != nullptr, "QuickFIX does not load the dictionary");
  if (quickfix() == nullptr) return;
  const std::unique_ptr<peers::QfParsed, CodecDeleter> m(peers::qfCodecParse(quickfix(), w));
  check(state, m != nullptr, "QuickFIX does not decode");
  if (m == nullptr) return;
  std::string out;
  runCountingAllocations(state, [&] {
    out.clear();
    benchmark::DoNotOptimize(peers::qfCodecEncode(m.get(), out));
  });
  check(state, out.size() == w.size(), "QuickFIX's encoding differs in length");
}

// A message's fields as the wire has them, 8, 9 and 10 left out: what a field-level writer is
// given.
using WireFields = std::vector<std::pair<int, std::string_view>>;

WireFields fields_of(const std::string& w) {
  WireFields fields;
  orvo::fix::FieldReader reader(w, dictionary());
  for (orvo::fix::FieldView f; reader.next(f);) {
    if (f.tag != 8 && f.tag != 9 && f.tag != 10) fields.emplace_back(f.tag, f.value);
  }
  return fields;
}

// The framing checked (8, 9 and 10 read, the sum compared), then every field between 9 and 10
// read in place, its tag and value size taken: the fields hffix's reader goes through.
void fieldOrvo(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  std::size_t fields = 0;
  runCountingAllocations(state, [&] {
    std::size_t size = 0;
    fields = 0;
    if (!orvo::fix::check_frame(w, size)) return;
    const char* second = static_cast<const char*>(std::memchr(w.data(), '\x01', size)) + 1;
    const char* body = static_cast<const char*>(std::memchr(second, '\x01', 16)) + 1;
    const std::size_t at = static_cast<std::size_t>(body - w.data());
    orvo::fix::FieldReader reader(std::string_view(body, size - 7 - at), dictionary());
    std::size_t bytes = 0;
    for (orvo::fix::FieldView f; reader.next(f);) {
      ++fields;
      bytes += static_cast<std::size_t>(f.tag) + f.value.size();
    }
    benchmark::DoNotOptimize(bytes);
  });
  check(state, fields == fields_of(w).size(), "orvo does not read every field");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}

void writeOrvo(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  const WireFields fields = fields_of(w);
  std::string out;
  out.reserve(w.size() * 2);
  runCountingAllocations(state, [&] {
    out.clear();
    orvo::fix::WireWriter writer(out);
    writer.begin("FIX.4.4");
    for (const auto& f : fields) writer.add(f.first, f.second);
    benchmark::DoNotOptimize(writer.finish().error);
  });
  check(state, out == w, "orvo's writer gives other bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}

#ifdef ORVO_HAVE_HFFIX
void fieldHffix(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  std::size_t fields = 0;
  runCountingAllocations(state, [&] { fields = peers::hffixRead(w); });
  // hffix's fields run from 35 to the last before 10.
  check(state, fields == fields_of(w).size(), "hffix does not read every field");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}

void writeHffix(benchmark::State& state, int which) {
  const std::string& w = wire_of(which);
  const WireFields fields = fields_of(w);
  std::vector<char> buffer(w.size() * 2);
  std::size_t size = 0;
  runCountingAllocations(state, [&] {
    size = peers::hffixWrite("FIX.4.4", fields, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  });
  // The same fields (BodyLength aside, which hffix pads to six digits), its checksum right.
  const std::string again(buffer.data(), size);
  check(state, size >= w.size() && peers::hffixRead(again) == fields.size(),
        "hffix's writer gives other fields");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.size()));
}
#endif

// The ExecutionReport's body fields in kOrderings orders, each message a shape of its own. Taking
// turns, more of them than a thread keeps and none seen twice within its window, every decode
// meets a shape not seen before.
constexpr std::size_t kOrderings = 40;

const std::vector<std::string>& orderings() {
  static const std::vector<std::string> all = [] {
    const WireFields fields = fields_of(execution_report());
    WireFields head;
    WireFields body;
    WireFields group;
    for (const auto& f : fields) {
      const bool in_head =
          f.first == 35 || f.first == 49 || f.first == 56 || f.first == 34 || f.first == 52;
      const bool in_group = f.first == 453 || f.first == 448 || f.first == 447 || f.first == 452;
      (in_head ? head : in_group ? group : body).push_back(f);
    }
    std::vector<std::string> wires;
    for (std::size_t i = 0; i < kOrderings; ++i) {
      WireFields order = body;
      std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(i % order.size()),
                  order.end());
      if (i >= order.size()) std::reverse(order.begin(), order.end());
      std::string w;
      orvo::fix::WireWriter writer(w);
      writer.begin("FIX.4.4");
      for (const WireFields* part : {&head, &order, &group}) {
        for (const auto& f : *part) writer.add(f.first, f.second);
      }
      writer.finish();
      wires.push_back(std::move(w));
    }
    return wires;
  }();
  return all;
}

void decodeNewOrvo(benchmark::State& state) {
  const std::vector<std::string>& wires = orderings();
  std::size_t next = 0;
  runCountingAllocations(state, [&] {
    UniversalMessage out;
    benchmark::DoNotOptimize(orvo::fix::decode(wires[next], dictionary(), out).error);
    next = next + 1 == wires.size() ? 0 : next + 1;
  });
  UniversalMessage m;
  check(state, static_cast<bool>(orvo::fix::decode(wires[1], dictionary(), m)),
        "orvo does not decode");
}

void decodeNewQuickFix(benchmark::State& state) {
  const std::vector<std::string>& wires = orderings();
  check(state, quickfix() != nullptr, "QuickFIX does not load the dictionary");
  if (quickfix() == nullptr) return;
  std::size_t next = 0;
  runCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(peers::qfCodecDecode(quickfix(), wires[next]));
    next = next + 1 == wires.size() ? 0 : next + 1;
  });
  check(state, peers::qfCodecDecode(quickfix(), wires[1]), "QuickFIX does not decode");
}

constexpr int kStreamMessages = 10000;

const std::string& stream() {
  static const std::string s = [] {
    std::string all;
    for (int i = 0; i < kStreamMessages; ++i) {
      all += i % 3 == 0 ? execution_report() : i % 3 == 1 ? snapshot() : heartbeat();
    }
    return all;
  }();
  return s;
}

void frameOrvo(benchmark::State& state) {
  const std::string& s = stream();
  constexpr std::size_t kChunk = 4096;  // as reads from a socket come
  int messages = 0;
  runCountingAllocations(state, [&] {
    orvo::fix::Framer framer;
    messages = 0;
    for (std::size_t at = 0; at < s.size(); at += kChunk) {
      framer.feed(s.data() + at, std::min(kChunk, s.size() - at));
      for (orvo::fix::FrameEvent e = framer.next(); e.status == orvo::fix::FrameStatus::message;
           e = framer.next()) {
        ++messages;
      }
    }
  });
  check(state, messages == kStreamMessages, "wrong message count");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void frameMemchr(benchmark::State& state) {
  const std::string& s = stream();
  std::size_t fields = 0;
  runCountingAllocations(state, [&] {
    fields = 0;
    const char* p = s.data();
    const char* end = p + s.size();
    while (const void* soh = std::memchr(p, '\x01', static_cast<std::size_t>(end - p))) {
      ++fields;
      p = static_cast<const char*>(soh) + 1;
    }
    benchmark::DoNotOptimize(fields);
  });
  check(state, fields > 0, "no SOH found");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // ORVO_BENCH_ITERATIONS fixes every benchmark's iteration count, for instruction counts
  // (scripts/bench-instructions).
  const char* fixed = std::getenv("ORVO_BENCH_ITERATIONS");
  auto add = [fixed](const std::string& name, auto&& run) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), run);
    if (fixed != nullptr) b->Iterations(std::atoll(fixed));
    return b;
  };
  // "decode/er32/orvo": what is done, to which message, by whose code.
  for (const auto& [name, which] : {std::pair<const char*, int>{"er32", 0}, {"w10", 1}}) {
    const int w = which;
    const std::string n = name;
    add("decode/" + n + "/orvo", [w](benchmark::State& s) { decodeOrvo(s, w); });
    add("decode/" + n + "/quickfix", [w](benchmark::State& s) { decodeQuickFix(s, w); });
    add("decode/" + n + "/setters", [w](benchmark::State& s) { decodeSetters(s, w); });
    add("decode/" + n + "into/orvo", [w](benchmark::State& s) { decodeReuseOrvo(s, w); });
    add("decode/" + n + "into/quickfix", [w](benchmark::State& s) { decodeReuseQuickFix(s, w); });
    add("encode/" + n + "/orvo", [w](benchmark::State& s) { encodeOrvo(s, w); });
    add("encode/" + n + "/quickfix", [w](benchmark::State& s) { encodeQuickFix(s, w); });
    add("encode/" + n + "/walk", [w](benchmark::State& s) { encodeWalk(s, w); });
    add("encode/" + n + "built/orvo", [w](benchmark::State& s) { encodeBuiltOrvo(s, w); });
    add("encode/" + n + "built/quickfix", [w](benchmark::State& s) { encodeQuickFix(s, w); });
    add("field/" + n + "/orvo", [w](benchmark::State& s) { fieldOrvo(s, w); });
    add("write/" + n + "/orvo", [w](benchmark::State& s) { writeOrvo(s, w); });
#ifdef ORVO_HAVE_HFFIX
    add("field/" + n + "/hffix", [w](benchmark::State& s) { fieldHffix(s, w); });
    add("write/" + n + "/hffix", [w](benchmark::State& s) { writeHffix(s, w); });
#endif
  }
  add("decode/er32new/orvo", decodeNewOrvo);
  add("decode/er32new/quickfix", decodeNewQuickFix);
  add("frame/10k/orvo", frameOrvo)->Unit(benchmark::kMicrosecond);
  add("frame/10k/memchr", frameMemchr)->Unit(benchmark::kMicrosecond);
  orvo_bench::RatioReporter reporter("orvo", "quickfix", 2,
                                     {"allocs/op", "storage allocs", "setter allocs"});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  reporter.printRatios("walk", "quickfix");
  reporter.printRatios("memchr");
  reporter.printRatios("hffix");
  reporter.printRatios("setters", "quickfix");
  benchmark::Shutdown();
  return 0;
}
