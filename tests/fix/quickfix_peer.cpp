#include "quickfix_peer.h"

#include <quickfix/DataDictionary.h>
#include <quickfix/Exceptions.h>
#include <quickfix/Group.h>
#include <quickfix/Message.h>

#include <sstream>

namespace orvo_test {

struct QuickFixPeer::Impl {
  FIX::DataDictionary dictionary;
  FIX::DataDictionary transport;
  bool has_transport = false;

  // The header's and trailer's dictionary: FIXT.1.1's transport one where there is one.
  const FIX::DataDictionary& session() const { return has_transport ? transport : dictionary; }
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

QuickFixPeer::QuickFixPeer(const std::string& path, const std::string& transport_path)
    : impl_(new Impl) {
  std::string loading = path;
  try {
    impl_->dictionary.readFromURL(path);
    if (!transport_path.empty()) {
      loading = transport_path;
      impl_->transport.readFromURL(transport_path);
      impl_->has_transport = true;
    }
    for (FIX::DataDictionary* d : {&impl_->dictionary, &impl_->transport}) {
      d->checkFieldsOutOfOrder(true);
      d->checkFieldsHaveValues(true);
      d->checkUserDefinedFields(true);
    }
  } catch (const FIX::Exception& e) {
    error_ = e.what();
    if (error_.empty()) error_ = "QuickFIX could not load " + loading;
  }
}

bool QuickFixPeer::reads_soh_in(int data_tag) const {
  const Impl& i = *impl_;
  for (const FIX::DataDictionary* d : {&i.dictionary, &i.session()}) {
    // Debian's QuickFIX knows no type XMLDATA, and reads such a field as text.
    FIX::TYPE::Type type = FIX::TYPE::Unknown;
    if (d->getFieldType(data_tag, type) && type != FIX::TYPE::Data) return false;
  }
  return true;
}

std::string QuickFixPeer::type_of(int tag) const {
  FIX::TYPE::Type type = FIX::TYPE::Unknown;
  if (!impl_->dictionary.getFieldType(tag, type)) return std::string();
  switch (type) {
    case FIX::TYPE::Char:
      return "CHAR";
    case FIX::TYPE::Int:
      return "INT";
    case FIX::TYPE::Boolean:
      return "BOOLEAN";
    default:
      return "OTHER";
  }
}

bool QuickFixPeer::knows(const std::string& msg_type) const {
  return impl_->dictionary.isMsgType(msg_type);
}

namespace {

// The dictionary of the level at the end of path (the message's, the header's, a group's), or
// null when there is none.
const FIX::DataDictionary* level_of(const FIX::DataDictionary& message,
                                    const FIX::DataDictionary& session, const std::string& msg_type,
                                    const std::vector<int>& path) {
  const bool header = msg_type == "_header_" || msg_type == "_trailer_";
  const FIX::DataDictionary* level = header ? &session : &message;
  for (int count : path) {
    int inner_delimiter = 0;
    if (!level->getGroup(msg_type, count, inner_delimiter, level)) return nullptr;
  }
  return level;
}

}  // namespace

bool QuickFixPeer::requires(const std::string& msg_type, const std::vector<int>& path,
                            int tag) const {
  const FIX::DataDictionary* level = level_of(impl_->dictionary, impl_->session(), msg_type, path);
  return level != nullptr && level->isRequiredField(msg_type, tag);
}

bool QuickFixPeer::has(const std::string& msg_type, const std::vector<int>& path, int tag,
                       int delimiter) const {
  const bool header = msg_type == "_header_";
  const bool trailer = msg_type == "_trailer_";
  const FIX::DataDictionary* level = level_of(impl_->dictionary, impl_->session(), msg_type, path);
  if (level == nullptr) return false;
  bool present = false;
  if (!path.empty()) {
    present = level->isField(tag);
  } else if (header) {
    present = level->isHeaderField(tag);
  } else if (trailer) {
    present = level->isTrailerField(tag);
  } else {
    present = level->isMsgField(msg_type, tag);
  }
  if (!present || delimiter == 0) return present;
  int own = 0;
  const FIX::DataDictionary* inner = nullptr;
  return level->getGroup(msg_type, tag, own, inner) && own == delimiter;
}

QuickFixPeer::~QuickFixPeer() = default;

std::string QuickFixPeer::parse(const std::string& wire, PeerMessage& out) const {
  out = PeerMessage();
  try {
    FIX::Message message(wire, impl_->session(), impl_->dictionary, true);
    FIX::DataDictionary::validate(message, &impl_->session(), &impl_->dictionary);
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
  fill_map(message.header, "_header_", impl_->session(), out.getHeader());
  fill_map(message.body, msg_type, dd, out);
  fill_map(message.trailer, "_trailer_", impl_->session(), out.getTrailer());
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
