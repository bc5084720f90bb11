/*
 * Checks text that PacketTextWriter builds row by row against the text packetToText and
 * variantToText give for a whole DataPacket with the same fields and rows. The codec is the
 * reference throughout, so no expected packet text is spelled out here, and refusals are compared
 * by exception message. The helpers build both sides from the same cells, and the writer is driven
 * in a fixed order: construct it over an output string, set any ordering, add the rows, then
 * finish. CellView, the other way to hand cells to the writer, is compared with the Variant it was
 * made from.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/packet_codec.h"

namespace dlv {
namespace {

FieldDef field(std::string name, FieldType type, int size = 0, std::string origin = {}) {
  return FieldDef{std::move(name), type, size, false, std::move(origin)};
}

// The cells in sampleRows follow this field order, so a field added or moved here needs the same
// change in each row there.
std::vector<FieldDef> everyType() {
  return {field("NUMERO", FieldType::String, 40, "DELIVERY.NUMERO"), field("QTDE", FieldType::Float),
          field("NRITEM", FieldType::Integer), field("DTMOV", FieldType::DateTime),
          field("TXOBS", FieldType::Blob)};
}

// Rows that take every path of the writer: plain and escaped texts, UTF-8, nulls, a whole number
// in a float field, money and long floats, dates with and without time, empty and binary blobs.
std::vector<std::vector<Variant>> sampleRows() {
  // The binary blob passes its length, 2, because a plain C string would end at the leading zero
  // byte. 0.1 + 0.2 is stored as 0.30000000000000004, so rounding to fewer digits would change the
  // value. The smallest int64 has no positive counterpart, which catches formatting by negation.
  // The last two rows keep a null text and an empty text apart.
  return {
      {"1001", 2.5, std::int64_t{7}, Variant(DateTime::fromParts(2026, 12, 18)), Variant(Blob{"{\\rtf1 x}"})},
      {"Açaí \"sem\" gelo\n", std::int64_t{3}, Variant(), Variant(DateTime::fromParts(2026, 12, 18, 7, 30)),
       Variant(Blob{std::string("\0\xff", 2)})},
      {Variant(), 0.1 + 0.2, std::int64_t{-42}, Variant(), Variant(Blob{})},
      {"", -5452.64, std::numeric_limits<std::int64_t>::min(), Variant(DateTime::fromParts(1, 1, 1)),
       Variant()},
  };
}

// Marks the rows Unchanged, since the tests give addRow only cells and no row kind.
DataPacket packetOf(const std::vector<FieldDef>& fields, const std::vector<std::vector<Variant>>& rows) {
  DataPacket p;
  p.fields = fields;
  for (const auto& cells : rows) p.rows.push_back({RowKind::Unchanged, cells, {}});
  return p;
}

std::vector<CellView> viewsOf(const std::vector<Variant>& cells) {
  std::vector<CellView> views;
  for (const Variant& v : cells) views.push_back(CellView::of(v));
  return views;
}

// The rows written as Variants or (views) as views of them.
std::string written(const PacketLayout& layout, const std::vector<std::vector<Variant>>& rows,
                    PacketTextWriter::Form form, std::string out = {}, bool views = false) {
  // The string is a by-value parameter, so text passed in stays as a prefix and the caller's copy
  // is untouched. The row count is given here but omitted by the tests that construct their own
  // writer.
  PacketTextWriter writer(out, layout, form, rows.size());
  for (const auto& cells : rows) {
    // The temporary vector from viewsOf lives until the full addRow call ends. Storing the span in
    // a variable first would leave it dangling.
    if (views)
      writer.addRow(std::span<const CellView>(viewsOf(cells)));
    else
      writer.addRow(cells);
  }
  writer.finish();
  return out;
}

TEST(PacketTextWriter, WritesWhatTheCodecWritesForThePacket) {
  const PacketLayout layout(everyType());
  const DataPacket packet = packetOf(everyType(), sampleRows());
  EXPECT_EQ(written(layout, sampleRows(), PacketTextWriter::Form::Plain), packetToText(packet));
  EXPECT_EQ(written(layout, sampleRows(), PacketTextWriter::Form::Tagged), variantToText(Variant(packet)));
  // With no rows, the text must still match that of a packet holding only its fields.
  EXPECT_EQ(written(layout, {}, PacketTextWriter::Form::Plain), packetToText(packetOf(everyType(), {})));
  EXPECT_EQ(written(layout, sampleRows(), PacketTextWriter::Form::Tagged, {}, true),
            variantToText(Variant(packet)));
  // What the reader makes of it is the packet itself.
  EXPECT_EQ(packetFromText(written(layout, sampleRows(), PacketTextWriter::Form::Plain)), packet);
}

TEST(PacketTextWriter, AppendsAfterTextAlreadyThere) {
  const PacketLayout layout(everyType());
  // The open "[1," must survive in front, which fails if the writer clears or overwrites its
  // output.
  const std::string out = written(layout, sampleRows(), PacketTextWriter::Form::Tagged, "[1,");
  EXPECT_EQ(out, "[1," + variantToText(Variant(packetOf(everyType(), sampleRows()))));
}

TEST(PacketTextWriter, OrdersRowsByANumberStablyWithNullsFirst) {
  const std::vector<FieldDef> fields = {field("NRDELIVERY", FieldType::Float),
                                        field("NUMERO", FieldType::String)};
  const PacketLayout layout(fields);
  struct Case {
    const char* name;
    std::vector<std::vector<Variant>> rows;
  };
  // Rows 2.0 and 10.0 would swap if keys were compared as text. The reversed rows differ in
  // length, so they cannot simply trade places in the output. The ties must come out as x, y,
  // first, second, and the nulls case as null 1, null 2, whole, a.
  const Case cases[] = {
      {"already in order", {{1.0, "a"}, {2.0, "b"}, {10.0, "c"}}},
      {"reversed", {{30.0, "a"}, {20.0, "bb"}, {10.0, "ccc"}}},
      {"ties keep their order", {{2.0, "first"}, {1.0, "x"}, {2.0, "second"}, {1.0, "y"}}},
      {"nulls first", {{5.0, "a"}, {Variant(), "null 1"}, {std::int64_t{3}, "whole"}, {Variant(), "null 2"}}},
      {"one row", {{7.0, "only"}}},
      {"no rows", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<Variant>> expected = c.rows;
    // Two nulls compare as equal, which keeps the ordering valid and lets the stable sort preserve
    // their input order. toFloat puts the integer 3 before 5.0.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      if (a[0].isNull() || b[0].isNull()) return a[0].isNull() && !b[0].isNull();
      return a[0].toFloat() < b[0].toFloat();
    });
    std::string out;
    PacketTextWriter writer(out, layout, PacketTextWriter::Form::Plain);
    writer.orderRowsBy(0);
    for (const auto& cells : c.rows) writer.addRow(cells);
    writer.finish();
    EXPECT_EQ(out, packetToText(packetOf(fields, expected))) << c.name;
  }
}

TEST(PacketTextWriter, RefusesWhatTheCodecRefusesWithTheSameWords) {
  const std::vector<FieldDef> fields = {field("A", FieldType::String), field("B", FieldType::Float)};
  const PacketLayout layout(fields);
  struct Case {
    const char* name;
    std::vector<Variant> bad;
  };
  // In the UTF-8 case, 0xC3 opens a two-byte sequence and "(" cannot continue it.
  const Case cases[] = {
      {"too few cells", {"x"}},
      {"too many cells", {"x", 1.0, 2.0}},
      {"a text in a float field", {"x", "1.5"}},
      {"a float in a text field", {2.0, 1.0}},
      {"a text that is not UTF-8", {"\xc3(", 1.0}},
      {"NaN", {"x", std::nan("")}},
  };
  for (const Case& c : cases) {
    std::string expected;
    try {
      // A good row comes first here and in the writer below, so both meet the bad cells at the
      // same row position.
      packetToText(packetOf(fields, {{"ok", 1.0}, c.bad}));
      ADD_FAILURE() << c.name << ": the codec took it";
    } catch (const PacketError& e) {
      expected = e.what();
    }
    for (bool views : {false, true}) {
      std::string out;
      PacketTextWriter writer(out, layout, PacketTextWriter::Form::Plain);
      writer.addRow(std::vector<Variant>{"ok", 1.0});
      try {
        if (views)
          writer.addRow(std::span<const CellView>(viewsOf(c.bad)));
        else
          writer.addRow(c.bad);
        ADD_FAILURE() << c.name << ": the writer took it";
      } catch (const PacketError& e) {
        EXPECT_EQ(std::string(e.what()), expected) << c.name << (views ? " (views)" : "");
      }
    }
  }
}

TEST(PacketTextWriter, LayoutRefusesFieldsTheCodecRefuses) {
  // The first pair differs only in letter case, so names must be compared without regard to it.
  // Byte 0xFF never occurs in UTF-8.
  const std::vector<std::vector<FieldDef>> bad = {
      {field("NUMERO", FieldType::String), field("numero", FieldType::Float)},
      {field("", FieldType::String)},
      {field("A", FieldType::String, -1)},
      {field("A\xff", FieldType::String)},
  };
  for (const auto& fields : bad) {
    std::string expected;
    try {
      packetToText(packetOf(fields, {}));
    } catch (const PacketError& e) {
      expected = e.what();
    }
    // An empty message means the codec accepted the fields, leaving nothing to compare the layout
    // with.
    ASSERT_FALSE(expected.empty());
    try {
      PacketLayout layout(fields);
      ADD_FAILURE() << "layout took: " << expected;
    } catch (const PacketError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

TEST(CellView, ReadsNumbersAndTextsAsVariantDoes) {
  // Both signs of 2.5 show any difference in how toInt treats halves, and 1e15 + 0.5 is still
  // exact in a double, so losing its fraction would show.
  const std::vector<Variant> values = {Variant(),
                                       Variant(std::int64_t{-7}),
                                       Variant(2.5),
                                       Variant(-2.5),
                                       Variant(1e15 + 0.5),
                                       Variant("texto"),
                                       Variant(DateTime::fromParts(2026, 12, 18, 7, 30)),
                                       Variant(Blob{std::string("\0a", 2)})};
  for (const Variant& v : values) {
    const CellView view = CellView::of(v);
    EXPECT_EQ(view.toVariant(), v) << v.debugString();
    EXPECT_EQ(view.variantKind(), v.kind()) << v.debugString();
    // Null belongs with the numbers here: its numeric reading must equal Variant's, while texts,
    // dates and blobs must throw.
    if (v.isNull() || v.isNumber()) {
      EXPECT_EQ(view.toFloat(), v.toFloat()) << v.debugString();
      EXPECT_EQ(view.toInt(), v.toInt()) << v.debugString();
    } else {
      EXPECT_THROW(view.toFloat(), VariantError) << v.debugString();
    }
  }
  EXPECT_EQ(CellView().text(), "");
  EXPECT_THROW(CellView::ofFloat(1.0).text(), VariantError);
  // A boolean has no view, which is why the list above holds none.
  EXPECT_THROW(CellView::of(Variant(true)), VariantError);
}

TEST(PacketTextWriter, OrderingIsSetBeforeTheRowsOnly) {
  const PacketLayout layout({field("N", FieldType::Float)});
  std::string out;
  PacketTextWriter writer(out, layout, PacketTextWriter::Form::Plain);
  // The layout has one field, so index 1 is just past the end. The refused call must leave the
  // writer able to take a row, and the valid index 0 is then refused only because that row came
  // first.
  EXPECT_THROW(writer.orderRowsBy(1), std::out_of_range);
  writer.addRow(std::vector<Variant>{1.0});
  EXPECT_THROW(writer.orderRowsBy(0), std::logic_error);
}

}  // namespace
}  // namespace dlv
