// Exhausted memory at any allocation of a setter, put or assignment leaves the object as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "common/failing_new.h"
#include "orvo/message.h"

using orvo_test::g_allocationsLeft;

namespace {

UniversalMessage sample() {
  UniversalFieldGroup party;
  party.setValue("448", "ACC1");
  party.setValueInt("452", 3);
  UniversalFieldGroupList parties;
  parties.put(&party);
  parties.put(&party);
  UniversalMessage m("S1", "D");
  m.setValue("453", &parties);
  for (int i = 0; i < 12; ++i) m.setValueInt(("1" + std::to_string(i)).c_str(), i);
  return m;
}

// Runs change with ever more allocations allowed until it succeeds; every failed attempt must
// leave the rendering of the object untouched.
void expectAllOrNothing(const char* label, const std::function<void()>& change,
                        const std::function<std::string()>& render) {
  SCOPED_TRACE(label);
  const std::string before = render();
  for (long allowed = 0;; ++allowed) {
    g_allocationsLeft = allowed;
    try {
      change();
      g_allocationsLeft = -1;
      return;
    } catch (const std::bad_alloc&) {
      g_allocationsLeft = -1;
      ASSERT_EQ(render(), before) << "after failing at allocation " << allowed;
    }
  }
}

TEST(OutOfMemory, LeavesMessagesGroupsAndListsAsTheyWere) {
  UniversalMessage m = sample();
  const UniversalMessage other = sample();
  UniversalFieldGroupList list;
  const UniversalFieldGroup group = sample().getGroup();
  const auto renderMessage = [&] { return m.toString(); };
  const auto renderList = [&] {
    std::string text = std::to_string(list.size());
    for (const IFieldGroup* g = list.getFirst(); g != nullptr; g = list.getNext()) {
      text += static_cast<const UniversalFieldGroup*>(g)->toString();
    }
    return text;
  };

  expectAllOrNothing(
      "new list field", [&] { m.setValue("454", other.getValueList("453")); }, renderMessage);
  for (int i = 0; i < 40; ++i) {  // some of these need a new block or a larger index
    const std::string name = "7" + std::to_string(i);
    expectAllOrNothing(
        name.c_str(), [&] { m.setValueLong(name.c_str(), i); }, renderMessage);
  }
  expectAllOrNothing(
      "long name", [&] { m.setValueInt("a name too long to be held inline", 1); }, renderMessage);
  expectAllOrNothing(
      "assignment", [&] { m = other; }, renderMessage);

  UniversalField field("58", "x");
  const UniversalField withList("453", other.getValueList("453"));
  expectAllOrNothing(
      "field assignment", [&] { field = withList; },
      [&] { return field.toString() + std::to_string(field.getDataType()); });

  UniversalFieldGroupList bigger;
  for (int i = 0; i < 10; ++i) bigger.put(&group);
  expectAllOrNothing(
      "put", [&] { list.put(&group); }, renderList);
  expectAllOrNothing(
      "list assignment", [&] { list = bigger; }, renderList);
}

}  // namespace
