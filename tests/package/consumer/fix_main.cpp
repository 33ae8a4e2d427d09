// A program of the FIX codec's users: it encodes a message, frames and decodes it again.
#include <orvo/fix/fix.h>

#include <cstdio>
#include <string>

int main() {
  UniversalMessage order(nullptr, "D");
  order.setValue("49", "CLIENT");
  order.setValue("11", "ORD-1");
  order.setValueDouble("44", 101.25);
  std::string wire;
  if (!orvo::fix::encode(order, orvo::fix::Dictionary::fix44(), wire)) return 1;
  orvo::fix::Framer framer;
  framer.feed(wire.data(), wire.size());
  const orvo::fix::FrameEvent e = framer.next();
  if (e.status != orvo::fix::FrameStatus::message) return 2;
  UniversalMessage back;
  const orvo::fix::Result r = orvo::fix::decode(e.bytes, back);
  if (!r) {
    std::fprintf(stderr, "%s at %zu\n", r.reason(), r.offset);
    return 3;
  }
  return std::string(back.getValueString("44")) == "101.25" ? 0 : 4;
}
