#include "quickfix_peer.h"

#include <quickfix/DataDictionary.h>
#include <quickfix/Exceptions.h>
#include <quickfix/Group.h>
#include <quickfix/Message.h>

#include <sstream>

namespace orvo_test {

struct QuickFixPeer::Impl {
  FIX::DataDictionary dictionary;
};

namespace {

void read_map(const FIX::FieldMap& map, PeerFields& out) {
  for (FIX::FieldMap::const_iterator f = map.begin(); f != map.end(); ++f) {
    PeerField field;
    field.tag = f->getTag();
    field.value = f->getString();
    const std::vector<FIX::FieldMap*>* groups = nullptr;
    for (FIX::FieldMap::g_const_iterator g = map.g_begin(); g != map.g_end(); ++g)
      if (g->first == field.tag) groups = &g->second;
    if (groups)
      for (const FIX::FieldMap* entry : *groups) {
        field.entries.emplace_back();
        read_map(*entry, field.entries.back());
      }
    out.push_back(std::move(field));
  }
}

// Fills map from fields; dictionary describes the level (the message's or a group's) and knows
// the nested groups' layouts by message type.
void fill_map(const PeerFields& fields, const std::string& msg_type,
              const FIX::DataDictionary& level, FIX::FieldMap& map) {
  for (const PeerField& field : fields) {
    int delimiter = 0;
    const FIX::DataDictionary* inner = nullptr;
    if (!field.entries.empty() && level.getGroup(msg_type, field.tag, delimiter, inner)) {
      for (const PeerFields& entry : field.entries) {
        FIX::Group group(field.tag, delimiter, inner->getOrderedFields());
        fill_map(entry, msg_type, *inner, group);
        map.addGroup(field.tag, group);
      }
      continue;
    }
    map.setField(field.tag, field.value);
  }
}

// "Required tag missing (tag 11)": the kind of fault and where, for tests to compare.
std::string with_tag(const FIX::Exception& e, int tag) {
  std::ostringstream reason;
  reason << e.type << " (tag " << tag << ")";
  return reason.str();
}

}  // namespace

QuickFixPeer::QuickFixPeer(const std::string& path) : impl_(new Impl) {
  try {
    impl_->dictionary.readFromURL(path);
    impl_->dictionary.checkFieldsOutOfOrder(true);
    impl_->dictionary.checkFieldsHaveValues(true);
    impl_->dictionary.checkUserDefinedFields(true);
  } catch (const FIX::Exception& e) {
    error_ = e.what();
    if (error_.empty()) error_ = "QuickFIX could not load " + path;
  }
}

QuickFixPeer::~QuickFixPeer() = default;

std::string QuickFixPeer::parse(const std::string& wire, PeerMessage& out) const {
  out = PeerMessage();
  try {
    FIX::Message message(wire, impl_->dictionary, true);
    impl_->dictionary.validate(message);
    read_map(message.getHeader(), out.header);
    read_map(message, out.body);
    read_map(message.getTrailer(), out.trailer);
    return std::string();
  } catch (const FIX::RequiredTagMissing& e) {
    return with_tag(e, e.field);
  } catch (const FIX::TagNotDefinedForMessage& e) {
    return with_tag(e, e.field);
  } catch (const FIX::InvalidTagNumber& e) {
    return with_tag(e, e.field);
  } catch (const FIX::NoTagValue& e) {
    return with_tag(e, e.field);
  } catch (const FIX::IncorrectTagValue& e) {
    return with_tag(e, e.field);
  } catch (const FIX::IncorrectDataFormat& e) {
    return with_tag(e, e.field);
  } catch (const FIX::TagOutOfOrder& e) {
    return with_tag(e, e.field);
  } catch (const FIX::RepeatedTag& e) {
    return with_tag(e, e.field);
  } catch (const FIX::RepeatingGroupCountMismatch& e) {
    return with_tag(e, e.field);
  } catch (const FIX::Exception& e) {
    return e.type + ": " + e.detail;
  }
}

std::string QuickFixPeer::serialise(const PeerMessage& message) const {
  std::string msg_type;
  for (const PeerField& f : message.header)
    if (f.tag == 35) msg_type = f.value;
  // The trailer in FIX's order (93 measures 89, so it goes first); QuickFIX's default is by tag.
  const int trailer_order[] = {FIX::FIELD::SignatureLength, FIX::FIELD::Signature,
                               FIX::FIELD::CheckSum, 0};
  const FIX::message_order header(FIX::message_order::header);
  const FIX::message_order trailer(trailer_order);
  const FIX::message_order body(FIX::message_order::normal);
  FIX::Message out(header, trailer, body);
  const FIX::DataDictionary& dd = impl_->dictionary;
  // QuickFIX files the header's and trailer's groups under these pseudo message types.
  fill_map(message.header, "_header_", dd, out.getHeader());
  fill_map(message.body, msg_type, dd, out);
  fill_map(message.trailer, "_trailer_", dd, out.getTrailer());
  return out.toString();
}

std::vector<std::string> QuickFixPeer::enum_values(int tag,
                                                   std::vector<std::string> candidates) const {
  // QuickFIX answers membership only, so the candidates are the forms FIX's enumerations
  // mostly take, one letter or digit or a number up to 99, besides those given.
  std::vector<std::string> values;
  if (!impl_->dictionary.hasFieldValue(tag)) return values;
  for (int n = 0; n <= 99; ++n) candidates.push_back(std::to_string(n));
  for (char c = 'A'; c <= 'Z'; ++c) candidates.push_back(std::string(1, c));
  for (const std::string& candidate : candidates)
    if (impl_->dictionary.isFieldValue(tag, candidate)) values.push_back(candidate);
  return values;
}

}  // namespace orvo_test
