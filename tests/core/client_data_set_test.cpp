// The data set's event rules and its change log, as the screens rely on them.
#include <gtest/gtest.h>

#include "core/abort.h"
#include "core/client_data_set.h"
#include "core/data_source.h"
#include "core/format_settings.h"

namespace dlv {
namespace {

// Three rows chosen so that searches, filters and ordering give different answers: two share NRVOO
// 1234, the third has lower-case letters in NUMERO for the case tests, and the totals 10.5, 20 and
// 0 put abc3 first when ordered. A changed value here shifts expectations in many tests below.
DataPacket deliveries() {
  DataPacket p;
  p.fields = {{"NUMERO", FieldType::String, 10, false, "DELIVERY.NUMERO"},
              {"NRVOO", FieldType::String, 5},
              {"IDSITDEL", FieldType::String, 1},
              {"VRTOTDEL", FieldType::Float},
              {"NRDELIVERY", FieldType::Integer},
              {"DTEMISDEL", FieldType::DateTime}};
  auto row = [](const char* numero, const char* voo, const char* sit, double total, int nr) {
    return PacketRow{RowKind::Unchanged,
                     {Variant(numero), Variant(voo), Variant(sit), Variant(total), Variant(nr),
                      Variant(DateTime::fromParts(2026, 12, 18))},
                     {}};
  };
  p.rows = {row("1001", "1234", "1", 10.5, 1), row("1002", "1234", "4", 20, 2),
            row("abc3", "777", "1", 0, 3)};
  return p;
}

// Records every event of a data set into one line, so a test compares the sequence at once.
struct Recorder : DataSetObserver {
  std::string log;
  ClientDataSet& observed;
  // The data set was given a pointer to the recorder, so a recorder is declared after its data
  // set: it then goes first and takes itself off the list.
  ~Recorder() override { observed.removeObserver(this); }
  explicit Recorder(ClientDataSet& ds) : observed(ds) {
    // Makes one handler per event name. The name is copied into the inner lambda, but the log is
    // reached through this, so the recorder must be alive whenever a recorded event runs.
    // Assigning replaces a handler set earlier on the same event.
    auto add = [this](const char* name) {
      return [this, name](ClientDataSet&) { log += std::string(name) + " "; };
    };
    ds.beforeInsert = add("beforeInsert");
    ds.afterInsert = add("afterInsert");
    ds.beforeEdit = add("beforeEdit");
    ds.afterEdit = add("afterEdit");
    ds.beforePost = add("beforePost");
    ds.afterPost = add("afterPost");
    ds.beforeCancel = add("beforeCancel");
    ds.afterCancel = add("afterCancel");
    ds.beforeDelete = add("beforeDelete");
    ds.afterDelete = add("afterDelete");
    ds.afterOpen = add("afterOpen");
    ds.afterClose = add("afterClose");
    ds.afterScroll = add("afterScroll");
    ds.addObserver(this);
  }
  void dataSetEvent(ClientDataSet& ds, DataSetEvent event, Field*) override {
    // Other observer events are dropped; the brackets tell a state change from a handler's name in
    // the line.
    if (event == DataSetEvent::StateChanged) log += std::string("[") + dataSetStateName(ds.state()) + "] ";
  }
  // Hands over what was logged since the previous call and starts afresh, so each expectation
  // covers one step. The trailing space is removed only when there is text, as pop_back on an
  // empty string is undefined.
  std::string take() {
    std::string out = log;
    log.clear();
    if (!out.empty()) out.pop_back();
    return out;
  }
};

TEST(ClientDataSet, LoadingMakesTheFirstRowCurrentAndRunsOpenThenScroll) {
  ClientDataSet ds("cdsDelivery");
  Recorder rec(ds);
  ds.loadPacket(deliveries());
  EXPECT_EQ(rec.take(), "[browse] afterOpen afterScroll");
  EXPECT_EQ(ds.recordCount(), 3);
  // The lower-case name finds NUMERO: field names are looked up without regard to case.
  EXPECT_EQ(ds.fieldByName("numero").asString(), "1001");
  EXPECT_TRUE(ds.bof());
  EXPECT_FALSE(ds.eof());

  // A second load replaces the content: close, then open again.
  DataPacket one = deliveries();
  // Keeps only row 1001, so the count afterwards tells replaced content from appended content,
  // which would give 4.
  one.rows.resize(1);
  ds.loadPacket(one);
  EXPECT_EQ(rec.take(), "[inactive] afterClose [browse] afterOpen afterScroll");
  EXPECT_EQ(ds.recordCount(), 1);

  DataPacket none = deliveries();
  none.rows.clear();
  ds.loadPacket(none);
  // With no row to become current the scroll step is left out; handlers of afterScroll are not
  // called for an empty load.
  EXPECT_EQ(rec.take(), "[inactive] afterClose [browse] afterOpen");
  EXPECT_TRUE(ds.isEmpty());
  EXPECT_EQ(ds.fieldByName("IDSITDEL").asString(), "");  // an empty data set reads as empty values
}

TEST(ClientDataSet, DeclaredFieldsTakeThePacketByNameAndConvert) {
  ClientDataSet ds("cdsX");
  ds.addField({"NRDELIVERY", FieldType::Integer});
  ds.addField({"VRTOTDEL", FieldType::String, 10});
  ds.addField({"MISSING", FieldType::String, 3});
  ds.loadPacket(deliveries());
  EXPECT_EQ(ds.fieldCount(), 3);
  EXPECT_EQ(ds.fieldByName("NRDELIVERY").value(), Variant(1));
  EXPECT_EQ(ds.fieldByName("VRTOTDEL").value(), Variant("10.5"));
  EXPECT_TRUE(ds.fieldByName("MISSING").isNull());
  EXPECT_THROW(ds.fieldByName("NUMERO"), DataSetError);
}

TEST(ClientDataSet, AValueThatDoesNotFitLeavesTheContentAsItWas) {
  ClientDataSet ds("cdsDelivery");
  ds.addField({"NUMERO", FieldType::String, 3});
  DataPacket ok;
  // A first load that fits gives the data set content to lose; without it the checks after the
  // refusal would prove nothing.
  ok.fields = {{"NUMERO", FieldType::String, 3}};
  ok.rows = {{RowKind::Unchanged, {Variant("abc")}, {}}};
  ds.loadPacket(ok);
  try {
    ds.loadPacket(deliveries());  // "1001" has four characters
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_NE(std::string(e.what()).find("NUMERO"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("at most 3"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ds.recordCount(), 1);
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "abc");
}

TEST(ClientDataSet, MovesRunAfterScrollEveryTime) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  // Attached after the load, so the load's own events do not enter the log.
  Recorder rec(ds);
  ds.next();
  ds.next();
  EXPECT_FALSE(ds.eof());
  ds.next();  // past the last row: no move, but the scroll step still runs
  // Eof rises with the failed move past the last row, not on reaching that row, which is why it
  // was still false one step earlier.
  EXPECT_TRUE(ds.eof());
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "abc3");
  EXPECT_EQ(rec.take(), "afterScroll afterScroll afterScroll");
  ds.first();
  EXPECT_TRUE(ds.bof());
  ds.prior();
  EXPECT_EQ(ds.recNo(), 1);
  ds.last();
  EXPECT_EQ(ds.recNo(), 3);
  // Unlike arriving on the last row by next(), last() raises eof at once.
  EXPECT_TRUE(ds.eof());
  int seen = 0;
  // The usual loop over all rows depends on the late eof: the third next() finds no row and ends
  // it with seen at 3. Were eof raised on reaching row 3, the body would miss that row and count
  // 2.
  for (ds.first(); !ds.eof(); ds.next()) ++seen;
  EXPECT_EQ(seen, 3);
}

TEST(ClientDataSet, FieldChangeRunsOnEveryAssignmentAlsoWithTheSameValue) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  int changes = 0;
  // Row 1001 already holds "1", so both assignments below write the value that is there; a change
  // step that compared values first would count 0.
  ds.fieldByName("IDSITDEL").onChange = [&](Field&) { ++changes; };
  ds.edit();
  ds.fieldByName("IDSITDEL").setAsString("1");
  ds.fieldByName("IDSITDEL").setAsString("1");
  EXPECT_EQ(changes, 2);
}

TEST(ClientDataSet, AssignmentRefusalsNameTheField) {
  ClientDataSet ds("cdsDelivery");
  ds.loadPacket(deliveries());
  // Gives the refusal's text, or "no error" when the action passes, so a missing refusal fails the
  // search for its fragment instead of going unnoticed.
  auto message = [&](auto&& action) {
    try {
      action();
    } catch (const DataSetError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_NE(message([&] { ds.fieldByName("NUMERO").setAsString("x"); }).find("not in edit or insert mode"),
            std::string::npos);
  ds.edit();
  const std::string tooLong = message([&] { ds.fieldByName("IDSITDEL").setAsString("12"); });
  EXPECT_NE(tooLong.find("'IDSITDEL' holds at most 1"), std::string::npos) << tooLong;
  const std::string wrongKind = message([&] { ds.fieldByName("NRDELIVERY").setValue(Variant("x7")); });
  EXPECT_NE(wrongKind.find("NRDELIVERY"), std::string::npos) << wrongKind;
  const std::string wrongDate = message([&] { ds.fieldByName("DTEMISDEL").setValue(Variant(3.5)); });
  EXPECT_NE(wrongDate.find("DTEMISDEL"), std::string::npos) << wrongDate;
  // Accented text counts characters, not bytes.
  EXPECT_NO_THROW(ds.fieldByName("NRVOO").setAsString("ãéíõú"));
  // The cancel also drops the accepted NRVOO text; the refused "12" must have left nothing in
  // IDSITDEL.
  ds.cancel();
  EXPECT_EQ(ds.fieldByName("IDSITDEL").asString(), "1");
}

TEST(ClientDataSet, BeforeEventsRefuseByAbortAndLeaveTheStateAsItWas) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  // The handler runs before any row or state is touched, so its exception leaves nothing to undo
  // and reaches the caller as it is.
  ds.beforeInsert = [](ClientDataSet&) { throw Abort(); };
  EXPECT_THROW(ds.append(), Abort);
  EXPECT_EQ(ds.state(), DataSetState::Browse);
  EXPECT_EQ(ds.recordCount(), 3);

  ds.beforePost = [](ClientDataSet&) { throw Abort(); };
  ds.edit();
  ds.fieldByName("NRVOO").setAsString("9");
  EXPECT_THROW(ds.post(), Abort);
  // A refused post keeps both the edit state and the typed value, so the same edit can be posted
  // again once the handler lets it through, as happens below.
  EXPECT_EQ(ds.state(), DataSetState::Edit);
  EXPECT_EQ(ds.fieldByName("NRVOO").asString(), "9");
  ds.beforePost = nullptr;
  ds.post();
  EXPECT_EQ(ds.state(), DataSetState::Browse);

  ds.beforeDelete = [](ClientDataSet&) { throw Abort(); };
  EXPECT_THROW(ds.remove(), Abort);
  EXPECT_EQ(ds.recordCount(), 3);
  ds.beforeEdit = [](ClientDataSet&) { throw Abort(); };
  EXPECT_THROW(ds.edit(), Abort);
  EXPECT_EQ(ds.state(), DataSetState::Browse);
}

TEST(ClientDataSet, EventOrderOfInsertPostCancelDelete) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  Recorder rec(ds);
  // Runs inside append(), when fields can already be assigned. It is not one of the events the
  // recorder logs, so the expected line shows no trace of it.
  ds.onNewRecord = [](ClientDataSet& d) { d.fieldByName("IDSITDEL").setAsString("1"); };
  ds.append();
  EXPECT_EQ(rec.take(), "beforeInsert [insert] afterInsert afterScroll");
  EXPECT_FALSE(ds.modified());  // defaults of the new-record step do not count as the user's change
  ds.fieldByName("NUMERO").setAsString("1004");
  ds.post();
  EXPECT_EQ(rec.take(), "beforePost [browse] afterPost");
  ds.edit();
  ds.cancel();
  // Cancelling an edit stays on the same row and so has no scroll step; cancelling an insert, at
  // the end of this test, changes the current row and has one.
  EXPECT_EQ(rec.take(), "beforeEdit [edit] afterEdit beforeCancel [browse] afterCancel");
  ds.remove();
  EXPECT_EQ(rec.take(), "beforeDelete afterDelete afterScroll");
  ds.insert();
  ds.cancel();
  EXPECT_EQ(rec.take(),
            "beforeInsert [insert] afterInsert afterScroll beforeCancel [browse] afterCancel afterScroll");
}

TEST(ClientDataSet, InsertStandsBeforeTheCurrentRowAndCancelGivesItsPlaceBack) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  ds.next();
  ds.insert();
  // The new row takes position 2 and pushes 1002 to position 3. Until it is posted only
  // viewRowCount includes it: 4 against a recordCount of 3.
  EXPECT_EQ(ds.recNo(), 2);
  EXPECT_EQ(ds.recordCount(), 3);  // the unposted row is not counted
  EXPECT_EQ(ds.viewRowCount(), 4);
  ds.fieldByName("NUMERO").setAsString("new");
  ds.post();
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "new");
  ds.next();
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "1002");
  // Inserting before 1002 and cancelling must lead back to 1002, not to the row above it.
  ds.insert();
  ds.cancel();
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "1002");
}

TEST(ClientDataSet, EditOnAnEmptyDataSetInserts) {
  ClientDataSet ds("cds");
  ds.addField({"A", FieldType::String, 2});
  // Opened from declared fields alone, without a packet, the data set has columns but no row to
  // edit.
  ds.open();
  ds.edit();
  EXPECT_EQ(ds.state(), DataSetState::Insert);
}

TEST(ClientDataSet, MovingWhileEditingPostsModifiedAndCancelsUntouched) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  ds.edit();
  ds.fieldByName("NRVOO").setAsString("55");
  // The row was modified, so the move posts it first; going back with prior() shows that the value
  // stayed.
  ds.next();
  EXPECT_EQ(ds.state(), DataSetState::Browse);
  ds.prior();
  EXPECT_EQ(ds.fieldByName("NRVOO").asString(), "55");

  // Nothing is assigned to this new row, so the move to the first row cancels it and the count
  // stays 3.
  ds.append();
  ds.first();
  EXPECT_EQ(ds.recordCount(), 3);
  // If changes are reported they must be one row, the NRVOO edit; the dropped append may not
  // appear among them.
  EXPECT_FALSE(ds.hasChanges() && ds.changePacket().rows.size() != 1);
}

TEST(ClientDataSet, RequiredFieldRefusesThePostAndKeepsTheInsert) {
  ClientDataSet ds("cdsServicoDel");
  Field& code = ds.addField({"CDSERVICO", FieldType::String, 8, true});
  // The refusal names the field by this label, the text a user sees, rather than by CDSERVICO.
  code.displayLabel = "Serviço";
  ds.open();
  ds.append();
  try {
    ds.post();
    FAIL();
  } catch (const DataSetError& e) {
    EXPECT_NE(std::string(e.what()).find("'Serviço' must have a value"), std::string::npos) << e.what();
  }
  // The insert stays open, so the missing value can be typed and the post repeated.
  EXPECT_EQ(ds.state(), DataSetState::Insert);
}

TEST(ClientDataSet, ChangePacketHoldsTheValuesRowsWereLoadedWith) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  ds.edit();
  ds.fieldByName("NRVOO").setAsString("1");
  ds.post();
  ds.edit();
  ds.fieldByName("NRVOO").setAsString("2");  // a second change keeps the first loaded value
  ds.post();
  ds.next();
  ds.remove();  // 1002
  ds.append();
  ds.fieldByName("NUMERO").setAsString("tmp");
  ds.post();
  ds.append();
  ds.fieldByName("NUMERO").setAsString("new");
  ds.post();
  ds.locate("NUMERO", Variant("tmp"));
  ds.remove();  // inserted then deleted: nothing to send

  // Four rows were touched and three count: 1001 updated, 1002 deleted and "new" inserted. The row
  // "tmp" came and went between two sends and leaves no entry.
  EXPECT_EQ(ds.changeCount(), 3);
  const DataPacket delta = ds.changePacket();
  ASSERT_EQ(delta.rows.size(), 3u);
  EXPECT_EQ(delta.rows[0].kind, RowKind::Updated);
  EXPECT_EQ(delta.value(0, "NRVOO"), Variant("2"));
  // Index 1 is NRVOO, the second field. The original is the loaded "1234", not the "1" of the
  // first edit, so the receiver can compare with what it sent.
  EXPECT_EQ(delta.rows[0].original[1], Variant("1234"));
  EXPECT_EQ(delta.rows[1].kind, RowKind::Deleted);
  // A deleted row still carries its values, by which the receiver can tell which row is meant.
  EXPECT_EQ(delta.value(1, "NUMERO"), Variant("1002"));
  EXPECT_EQ(delta.rows[2].kind, RowKind::Inserted);
  EXPECT_EQ(delta.value(2, "NUMERO"), Variant("new"));

  // Takes the present content as the loaded one: the log is emptied while the rows 1001, abc3 and
  // "new" stay.
  ds.mergeChangeLog();
  EXPECT_FALSE(ds.hasChanges());
  EXPECT_EQ(ds.recordCount(), 3);
  EXPECT_TRUE(ds.changePacket().rows.empty());
}

TEST(ClientDataSet, UndoOfAllUnsentChangesRestoresTheLoadedContent) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  const DataPacket before = ds.snapshot();
  ds.edit();
  ds.fieldByName("VRTOTDEL").setAsFloat(99);
  ds.post();
  ds.last();
  ds.remove();
  ds.append();
  ds.fieldByName("NUMERO").setAsString("x");
  ds.post();
  // Leaves an edit open on purpose: cancelUpdates must end it as well as undo the posted changes,
  // hence the check for Browse.
  ds.edit();
  ds.fieldByName("NUMERO").setAsString("pending");
  ds.cancelUpdates();
  EXPECT_EQ(ds.state(), DataSetState::Browse);
  EXPECT_FALSE(ds.hasChanges());
  // The whole snapshot is compared, so the removed abc3 must be back in its place with all its
  // values.
  EXPECT_EQ(ds.snapshot(), before);
}

TEST(ClientDataSet, LocateExactIgnoringCaseAndBySeveralFields) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  Recorder rec(ds);
  EXPECT_TRUE(ds.locate("NUMERO", Variant("1001")));  // the current row: the scroll step still runs
  EXPECT_EQ(rec.take(), "afterScroll");
  EXPECT_FALSE(ds.locate("NUMERO", Variant("ABC3")));
  // A search that finds nothing does not move and runs no scroll step.
  EXPECT_EQ(rec.take(), "");
  EXPECT_TRUE(ds.locate("NUMERO", Variant("ABC3"), {.caseInsensitive = true}));
  EXPECT_EQ(ds.recNo(), 3);
  // Names are separated by a semicolon and the values come as an array in the same order; 1001
  // shares the flight but not the "4", so 1002 is found. A single value for two names is refused
  // further down.
  EXPECT_TRUE(ds.locate("NRVOO;IDSITDEL", Variant(Variant::Array{Variant("1234"), Variant("4")})));
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "1002");
  // Passes when either the text or the number finds the row.
  EXPECT_TRUE(ds.locate("NRDELIVERY", Variant("3")) || ds.locate("NRDELIVERY", Variant(3)));
  EXPECT_THROW(ds.locate("NRVOO;IDSITDEL", Variant("1234")), DataSetError);
  EXPECT_THROW(ds.locate("NOPE", Variant("1")), DataSetError);
}

TEST(ClientDataSet, FilterInTheFormsTheScreensUse) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  ds.setFilter("NRVOO = '1234'");
  EXPECT_EQ(ds.recordCount(), 3);  // not yet switched on
  ds.setFiltered(true);
  EXPECT_EQ(ds.recordCount(), 2);
  // While the filter is on, a new text takes effect at once.
  ds.setFilter("NUMERO = 'abc3'");
  EXPECT_EQ(ds.recordCount(), 1);
  EXPECT_EQ(ds.fieldByName("NRVOO").asString(), "777");
  ds.setFilter("NUMERO = 'ABC3'");  // texts compare exactly
  EXPECT_EQ(ds.recordCount(), 0);
  // Row by row: 1001 fails both sides of the or; 1002 passes through its "4" but its 20 is above
  // 10, which the not turns away; abc3 passes through 777 and its total of 0.
  ds.setFilter("(IDSITDEL = '4' or NRVOO <> '1234') and not VRTOTDEL > 10");
  EXPECT_EQ(ds.recordCount(), 1);
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "abc3");
  ds.setFiltered(false);
  EXPECT_EQ(ds.recordCount(), 3);
  // Switching the filter off leads to the first row, although abc3, third in load order, was the
  // one shown.
  EXPECT_EQ(ds.recNo(), 1);

  ds.setFiltered(true);
  // In turn a missing operand, a missing operator, an unknown field, an open quote and an open
  // bracket. The filter is on, so the text is judged when it is set; the type of the exception is
  // left open.
  for (const char* bad : {"NRVOO = ", "NRVOO '1'", "UNKNOWN = 'x'", "NRVOO = 'x", "(NRVOO = '1'"}) {
    EXPECT_ANY_THROW(ds.setFilter(bad)) << bad;
  }
}

TEST(ClientDataSet, IndexOrdersTheRowsAndKeepsTheCurrentOne) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  // Standing on 1002 before ordering shows that the row is kept and not its position: ordered by
  // total it comes last.
  ds.next();
  ds.setIndexFieldNames("VRTOTDEL");
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "1002");
  ds.first();
  EXPECT_EQ(ds.fieldByName("NUMERO").asString(), "abc3");
  EXPECT_THROW(ds.setIndexFieldNames("NOPE"), DataSetError);
}

TEST(ClientDataSet, SuspendedDisplayUpdatesReportOnceOnResume) {
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  struct Counter : DataSetObserver {
    std::vector<DataSetEvent> events;
    void dataSetEvent(ClientDataSet&, DataSetEvent e, Field*) override { events.push_back(e); }
  } counter;
  // The counter is declared after the data set and goes first, so it has to be removed by hand at
  // the end of the test.
  ds.addObserver(&counter);
  ds.disableControls();
  ds.next();
  ds.edit();
  ds.fieldByName("NRVOO").setAsString("1");
  EXPECT_TRUE(counter.events.empty());
  ds.enableControls();
  // A move, a state change and an assignment come out as two notices, one for the state and one
  // for the content, in that order.
  EXPECT_EQ(counter.events, (std::vector{DataSetEvent::StateChanged, DataSetEvent::DataSetChanged}));
  ds.removeObserver(&counter);
}

TEST(ClientDataSet, DisplayTextFromFormatOrGetTextAlsoForOtherRows) {
  // These settings are shared by the whole process and are not put back, so later tests in the
  // same run see them too.
  formatSettings() = FormatSettings::ptBR();
  ClientDataSet ds("cds");
  ds.loadPacket(deliveries());
  Field& total = ds.fieldByName("VRTOTDEL");
  total.displayFormat = "#,###,##0.00";
  EXPECT_EQ(total.displayText(), "10,50");
  // The row index counts from 0: index 1 is 1002 with 20, while the current row stays 1001.
  EXPECT_EQ(ds.displayTextAt(1, total), "20,00");
  Field& sit = ds.fieldByName("IDSITDEL");
  // The handler reads through the field it is given, so while another row's text is made the field
  // must answer with that row's value: "4" gives Fe, the current row's "1" gives Nf.
  sit.onGetText = [](Field& f, std::string& text, bool) { text = f.asString() == "4" ? "Fe" : "Nf"; };
  EXPECT_EQ(ds.displayTextAt(1, sit), "Fe");
  EXPECT_EQ(sit.displayText(), "Nf");  // the current row is untouched by reading another
  EXPECT_EQ(ds.fieldByName("DTEMISDEL").displayText(), "18/12/2026");
  ds.edit();
  ds.fieldByName("VRTOTDEL").setEditText("1.234,5");
  EXPECT_EQ(ds.fieldByName("VRTOTDEL").asFloat(), 1234.5);
  EXPECT_THROW(ds.fieldByName("VRTOTDEL").setEditText("1,2,3"), DataSetError);
  // Read in the locale's order, day first: 1 February, not 2 January.
  ds.fieldByName("DTEMISDEL").setEditText("01/02/2027");
  EXPECT_EQ(ds.fieldByName("DTEMISDEL").asDateTime(), DateTime::fromParts(2027, 2, 1));
  // Blank text clears the field to null instead of being refused as a bad date.
  ds.fieldByName("DTEMISDEL").setEditText("  ");
  EXPECT_TRUE(ds.fieldByName("DTEMISDEL").isNull());
}

TEST(DataSource, ReportsEachStateChangeAndCanBeDetached) {
  ClientDataSet a("a"), b("b");
  a.loadPacket(deliveries());
  DataSource src("dtsPadrao");
  std::vector<DataSetState> seen;
  src.onStateChange = [&](DataSource& s) { seen.push_back(s.state()); };
  src.setDataSet(&a);
  // The source starts without a data set, so attaching an open one is itself reported, once.
  EXPECT_EQ(seen, std::vector{DataSetState::Browse});
  a.edit();
  a.cancel();
  EXPECT_EQ(seen, (std::vector{DataSetState::Browse, DataSetState::Edit, DataSetState::Browse}));

  // Pointing at a closed data set is a change of state; at one in the same state is not.
  src.setDataSet(&b);
  EXPECT_EQ(seen.back(), DataSetState::Inactive);
  b.loadPacket(deliveries());
  EXPECT_EQ(seen.back(), DataSetState::Browse);
  const auto count = seen.size();
  src.setDataSet(&a);
  // Both data sets are in Browse, so the switch is no change of state and the count stays.
  EXPECT_EQ(seen.size(), count);

  // Keeps a copy, so the same handler can be put back after two changes have passed unseen.
  auto handler = src.onStateChange;
  src.onStateChange = nullptr;
  a.edit();
  a.cancel();
  EXPECT_EQ(seen.size(), count);
  src.onStateChange = handler;
  a.edit();
  EXPECT_EQ(seen.back(), DataSetState::Edit);
}

}  // namespace
}  // namespace dlv

namespace dlv {
namespace {

// Regression: a link that outlived its data source, or a source that outlived its data set, kept a
// pointer to freed memory and touched it when it went.
TEST(DataSource, ForgetsADestroyedDataSetAndTellsItsLinksWhenItGoes) {
  struct Link : DataSetObserver {
    DataSource* source = nullptr;
    void dataSetEvent(ClientDataSet&, DataSetEvent, Field*) override {}
    void dataSourceDestroyed(DataSource& s) override {
      // Only the source this link points at may clear the pointer.
      if (source == &s) source = nullptr;
    }
  } link;
  // Declared outside the blocks because the handler writes to it for as long as the source lives.
  std::vector<DataSetState> seen;
  {
    DataSource src("dts");
    src.onStateChange = [&](DataSource& s) { seen.push_back(s.state()); };
    {
      ClientDataSet ds("cds");
      ds.loadPacket(deliveries());
      src.setDataSet(&ds);
    }
    // The inner block has destroyed the data set while the source pointed at it; the source must
    // have let go and reported Inactive.
    EXPECT_EQ(src.dataSet(), nullptr);
    EXPECT_EQ(seen.back(), DataSetState::Inactive);
    src.addLink(&link);
    link.source = &src;
  }
  EXPECT_EQ(link.source, nullptr);
}

}  // namespace
}  // namespace dlv
