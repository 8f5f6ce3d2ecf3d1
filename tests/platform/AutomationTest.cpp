// The automation runtime: value conversions, calls by name, the class table
// and the running-object table.

#include "platform/Automation.h"

#include <gtest/gtest.h>

#include "OleErrorCode.h"

#include "platform/Registry.h"

using namespace platform;

namespace {

// Each case pins the three conversions of one variant: a true value becomes -1 as an int, and the
// strings "true" and "False" convert to bool by name in any case. Doubles round half to even, so
// 2.5 gives 2 while 3.5 gives 4. An empty variant gives false, 0 and "".
TEST(VariantTest, ConvertsAsLateBindingDoes) {
  struct Case {
    Variant value;
    bool as_bool;
    int as_int;
    std::string as_string;
  };
  const Case cases[] = {
      {Variant(), false, 0, ""},
      {Variant(true), true, -1, "True"},
      {Variant(false), false, 0, "False"},
      {Variant(-4137), true, -4137, "-4137"},
      {Variant(2.5), true, 2, "2.5"},  // half to even
      {Variant(3.5), true, 4, "3.5"},
      {Variant(120.0), true, 120, "120"},
      {Variant("120"), true, 120, "120"},
      {Variant("true"), true, -1, "true"},
      {Variant("False"), false, 0, "False"},
  };
  for (const Case& c : cases) {
    // The labels are not unique ("120" names two cases), so a failing case is told apart by its
    // other values.
    SCOPED_TRACE(c.as_string);
    EXPECT_EQ(c.value.AsBool(), c.as_bool);
    EXPECT_EQ(c.value.AsInt(), c.as_int);
    EXPECT_EQ(c.value.AsString(), c.as_string);
  }
}

TEST(VariantTest, ValuesThatDoNotConvertRaiseTypeMismatch) {
  // A non-numeric string, a word other than true or false, Null as a string, and 1e12 (beyond the
  // int range) all raise a type mismatch. Get on a non-object raises one too, but an empty object
  // pointer raises E_OBJECT_NOT_SET instead.
  EXPECT_EQ(OleErrorCode([] { Variant("a.xlsx").AsInt(); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(OleErrorCode([] { Variant("yes").AsBool(); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(OleErrorCode([] { Variant::Null().AsString(); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(OleErrorCode([] { Variant(1e12).AsInt(); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(OleErrorCode([] { Variant(5).Get("Name"); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(OleErrorCode([] { Variant(DispatchPtr()).Get("Name"); }), E_OBJECT_NOT_SET);
}

// An object with one property and one method, counting calls.
class Counter : public TableDispatch {
 public:
  // A property given both a getter and a setter is writable; Label has only a getter, so the Put
  // at the end of the next test is refused.
  Counter() {
    Property("Value", [this](const Args&) { return Variant(value); },
             [this](const Args&, const Variant& v) { value = v.AsInt(); });
    Property("Label", [](const Args&) { return Variant("fixed"); });
    Method("Add", [this](const Args& args) {
      // Add adds its first argument to the shared value and returns the new total, so 5 plus 2
      // gives 7.
      value += Arg(args, 0).AsInt();
      return Variant(value);
    });
  }
  int value = 0;
};

TEST(DispatchTest, NamesCompareWithoutCaseAndGetAndCallReachBothKinds) {
  auto counter = std::make_shared<Counter>();
  Variant v{DispatchPtr(counter)};
  // "VALUE" and "value" both reach the Value property, because names are matched without case.
  v.Put("VALUE", 5);
  EXPECT_EQ(v.Get("value").AsInt(), 5);
  EXPECT_EQ(v.Call("add", {Variant(2)}).AsInt(), 7);
  EXPECT_EQ(v.Call("Value").AsInt(), 7);  // a property read through a call
  // Get on a method raises DISP_E_PARAMNOTOPTIONAL and an unknown name raises DISP_E_UNKNOWNNAME.
  // Put on a read-only property or on a method raises DISP_E_MEMBERNOTFOUND.
  EXPECT_EQ(OleErrorCode([&] { v.Get("Add"); }), DISP_E_PARAMNOTOPTIONAL);
  EXPECT_EQ(OleErrorCode([&] { v.Get("Missing"); }), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(OleErrorCode([&] { v.Put("Label", "x"); }), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(OleErrorCode([&] { v.Put("Add", 1); }), DISP_E_MEMBERNOTFOUND);
  v.Clear();
  EXPECT_TRUE(v.IsEmpty());
  // After Clear the variant holds no reference, so the local shared_ptr is the only owner left.
  EXPECT_EQ(counter.use_count(), 1);  // released
}

class AutomationTest : public ::testing::Test {
 protected:
  AutomationTest() {
    // Test.Application gets a CurVer key, and Known.Application gets only an empty default value.
    // These keys decide which ProgIDs the runtime accepts.
    registry_.SetString(RegRoot::ClassesRoot, "\\Test.Application\\CurVer", "", "Test.Application.1");
    registry_.SetString(RegRoot::ClassesRoot, "\\Known.Application", "", "");
  }
  Registry registry_;
  // automation_ is declared after registry_ so that it is built from an already constructed
  // registry.
  Automation automation_{registry_};
};

TEST_F(AutomationTest, ProgIdsTheRegistryDoesNotKnowAreInvalidClassStrings) {
  // A class registered with the runtime but absent from the registry is still an invalid class
  // string, and so is the empty ProgID.
  automation_.RegisterClass("Other.Application", [] { return std::make_shared<Counter>(); });
  EXPECT_EQ(OleErrorCode([&] { automation_.CreateOleObject("Other.Application"); }), CO_E_CLASSSTRING);
  EXPECT_EQ(OleErrorCode([&] { automation_.GetActiveObject("Other.Application"); }), CO_E_CLASSSTRING);
  EXPECT_EQ(OleErrorCode([&] { automation_.CreateOleObject(""); }), CO_E_CLASSSTRING);
  // Known to the registry, but no server is installed for it.
  EXPECT_EQ(OleErrorCode([&] { automation_.CreateOleObject("Known.Application"); }), REGDB_E_CLASSNOTREG);
}

TEST_F(AutomationTest, CreateMakesANewObjectEachTime) {
  int made = 0;
  automation_.RegisterClass("Test.Application", [&] {
    ++made;
    return std::make_shared<Counter>();
  });
  // A lowercase ProgID still finds the class. Each Create calls the factory again, so made reaches
  // 2 and the two objects differ.
  Variant a = automation_.CreateOleObject("test.application");
  Variant b = automation_.CreateOleObject("Test.Application");
  EXPECT_EQ(made, 2);
  EXPECT_NE(a.object(), b.object());
}

TEST_F(AutomationTest, RunningObjectsAreFoundOnceReadyAndUntilRevoked) {
  EXPECT_EQ(OleErrorCode([&] { automation_.GetActiveObject("Test.Application"); }), MK_E_UNAVAILABLE);
  auto first = std::make_shared<Counter>();
  auto second = std::make_shared<Counter>();
  bool ready = false;
  // first is found only while its callback returns true. second has no callback and is found at
  // once.
  auto c1 = automation_.RegisterActiveObject("Test.Application", first, [&] { return ready; });
  auto c2 = automation_.RegisterActiveObject("Test.Application", second);
  // The earliest registered object that is ready is the one found.
  EXPECT_EQ(automation_.GetActiveObject("Test.Application").object(), second);
  ready = true;
  // Once first is ready it wins, because it was registered earlier. The lookup also ignores case.
  EXPECT_EQ(automation_.GetActiveObject("TEST.APPLICATION").object(), first);
  // Revoking by the returned cookie unregisters that entry only, so the lookup falls back to
  // second. After both are revoked it is unavailable again.
  automation_.RevokeActiveObject(c1);
  EXPECT_FALSE(automation_.IsRegistered(c1));
  EXPECT_EQ(automation_.GetActiveObject("Test.Application").object(), second);
  automation_.RevokeActiveObject(c2);
  EXPECT_EQ(OleErrorCode([&] { automation_.GetActiveObject("Test.Application"); }), MK_E_UNAVAILABLE);
}

}  // namespace
