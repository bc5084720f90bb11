#include "server/packet_shape.h"

#include <gtest/gtest.h>

namespace dlv::server {
namespace {

// The column name is in lower case on purpose: kFields asks for NRDELIVERY and must still find it.
DataPacket rawResult() {
  DataPacket raw;
  raw.fields = {
      FieldDef{"nrdelivery", FieldType::Integer, 0, false, ""},
      FieldDef{"TXOBS", FieldType::String, 0, false, ""}, FieldDef{"DTEMIS", FieldType::String, 0, false, ""},
      FieldDef{"VALOR", FieldType::Float, 0, false, ""}, FieldDef{"EXTRA", FieldType::String, 0, false, ""}};
  PacketRow first, second;
  // Strings of 30 and 40 characters are too long for the usual in-place string buffers, so moving
  // one really empties its source.
  first.values = {std::int64_t{7}, std::string(40, 'o'), "2026-12-18T10:30:00", 2.5, "kept"};
  second.values = {std::int64_t{8}, Variant(), Variant(), Variant(), std::string(30, 'k')};
  raw.rows = {first, second};
  return raw;
}

// TXOBS and NRDELIVERY are each read by two fields, so a value may not be moved out while another
// field still needs it.
const std::vector<FieldDef> kFields = {floatField("NRDELIVERY"),     stringField("TXOBS", 2000),
                                       blobField("TXOBS"),           dateTimeField("DTEMIS"),
                                       floatField("VALOR"),          stringField("MISSING", 4),
                                       stringField("NRDELIVERY", 10)};

// Taking the values out of the result gives the packet copying them gives, whatever each field
// needs: a conversion, the value as it is, null, a column two fields read, or no column at all.
TEST(PacketShape, TakingValuesGivesWhatCopyingGives) {
  const DataPacket copied = shapePacket(rawResult(), kFields, "Test");
  DataPacket raw = rawResult();
  // The source is a named variable so that what remains in it can be examined at the end.
  const DataPacket taken = shapePacket(std::move(raw), kFields, "Test");
  EXPECT_EQ(taken.fields.size(), kFields.size());
  ASSERT_EQ(taken.rows.size(), 2u);
  for (std::size_t r = 0; r < 2; ++r) {
    ASSERT_EQ(taken.rows[r].values.size(), kFields.size());
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      EXPECT_EQ(taken.rows[r].values[f], copied.rows[r].values[f]) << "row " << r << " field " << f;
    }
  }
  // The integer 7 becomes the float 7.0 for this field, and the text "7" for field 6.
  EXPECT_EQ(taken.rows[0].values[0], Variant(7.0));
  EXPECT_EQ(taken.rows[0].values[0].kind(), VariantKind::Float);
  EXPECT_EQ(taken.rows[0].values[1], Variant(std::string(40, 'o')));
  EXPECT_EQ(taken.rows[0].values[2], Variant(Blob{std::string(40, 'o')}));
  EXPECT_EQ(taken.rows[0].values[3], Variant(DateTime::fromParts(2026, 12, 18, 10, 30)));
  EXPECT_TRUE(taken.rows[0].values[5].isNull());
  EXPECT_EQ(taken.rows[0].values[6], Variant("7"));
  // A column no field reads is left as it was, for the caller to read afterwards.
  // NOLINTNEXTLINE(bugprone-use-after-move): shapePacket leaves the columns it does not read
  EXPECT_EQ(raw.rows[0].values[4], Variant("kept"));
  EXPECT_EQ(raw.rows[1].values[4], Variant(std::string(30, 'k')));
}

TEST(PacketShape, ValueThatCannotBeConvertedIsNamed) {
  DataPacket raw = rawResult();
  raw.rows[1].values[2] = "not a date";
  for (const bool take : {false, true}) {
    try {
      take ? shapePacket(std::move(raw), kFields, "GetX") : shapePacket(raw, kFields, "GetX");
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // Rows are counted from 1 in the message, so index 1 reads as row 2.
      EXPECT_NE(std::string(e.what()).find("GetX: field DTEMIS of row 2 cannot be read as datetime"),
                std::string::npos)
          << e.what();
    }
    // The moving call may have taken values out, so each round starts from a fresh copy.
    raw = rawResult();
    raw.rows[1].values[2] = "not a date";
  }
}

}  // namespace
}  // namespace dlv::server
