// What a refused save puts back after the reload: a typed field goes back only where the stored
// value is still the one it was loaded with.
#include "module/delivery/typed_values.h"

#include <gtest/gtest.h>

namespace dlv::module {
namespace {

// One record whose field OBS holds `stored`, as a reload leaves it.
struct Reloaded {
  ClientDataSet cds{"cdsDelivery"};
  explicit Reloaded(const Variant& stored) {
    cds.addField({"OBS", FieldType::String, 40});
    cds.addField({"QT", FieldType::Float});
    cds.open();
    cds.append();
    cds.fieldByName("OBS").setValue(stored);
    cds.fieldByName("QT").setAsFloat(1.0);
    cds.post();
    cds.mergeChangeLog();  // as loaded
  }
};

TEST(WhatToPutBack, ATypedFieldGoesBackOnlyWhereNobodyElseChangedIt) {
  struct Case {
    const char* name;
    Variant loaded, typed, stored;
    bool kept, clashing;
  };
  const Case cases[] = {
      {"nobody else changed it", Variant("a"), Variant("mine"), Variant("a"), true, false},
      {"another user stored something else", Variant("a"), Variant("mine"), Variant("theirs"), false, true},
      {"another user stored the same", Variant("a"), Variant("mine"), Variant("mine"), false, false},
      {"emptied by this user, untouched by the other", Variant("a"), Variant(), Variant("a"), true, false},
      {"filled by this user, filled by the other", Variant(), Variant("mine"), Variant("theirs"), false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reloaded reloaded(c.stored);
    PendingRecord pending;
    pending.typed.fields = {{"OBS", c.typed}, {"QT", Variant(2.0)}};
    pending.loaded.fields = {{"OBS", c.loaded}, {"QT", Variant(1.0)}};
    const PutBack back = whatToPutBack(reloaded.cds, pending);
    const bool kept = back.kept.fields.size() == 2 && back.kept.fields[0].first == "OBS";
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(back.clashing == std::vector<std::string>{"OBS"}, c.clashing);
    // The quantity nobody else touched always goes back.
    EXPECT_EQ(back.kept.fields.back().first, "QT");
  }
}

TEST(WhatToPutBack, PendingSinceAnEditKeepsTheValuesItStartedFrom) {
  Reloaded record(Variant("a"));
  const TypedValues before = currentValues(record.cds, {"OBS", "QT"});
  record.cds.edit();
  record.cds.fieldByName("OBS").setAsString("b");
  const PendingRecord pending = pendingSince(record.cds, before);
  ASSERT_EQ(pending.typed.fields.size(), 1u);
  EXPECT_EQ(pending.typed.fields[0].second, Variant("b"));
  EXPECT_EQ(pending.loaded.fields[0].second, Variant("a"));
  const PendingRecord edited = pendingEdit(record.cds);
  EXPECT_EQ(edited.typed.fields, pending.typed.fields);
  EXPECT_TRUE(without(edited, [](const std::string& f) { return f == "OBS"; }).empty());
}

}  // namespace
}  // namespace dlv::module
