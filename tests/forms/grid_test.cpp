/*
 * Drives a DBGrid over a small client data set as a user would, and checks how the selected cell,
 * the in-place editor and the record state move together. Typed text stays in the editor until
 * Enter, a move to another cell or leaving the grid writes it to the field, and a change of row
 * also posts the record. Tests act through UserInput and then read the data set to see what
 * arrived. The later ones cover column lookup, cell buttons and drawing on a recording canvas.
 */
#include "forms/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/abort.h"
#include "forms/edits.h"
#include "forms_fixture.h"

namespace dlv::forms {
namespace {

struct GridForm {
  // The data set and data source stand before the fixture, so they are destroyed after the form
  // whose grid uses them. The fixture in turn must stand before `grid` and `edtOther`, which are
  // created on its form.
  ClientDataSet cds{"cdsServicoDel"};
  DataSource dts{"dtsServicoDel"};
  test::FormFixture f;
  DBGrid& grid = f.form.add<DBGrid>("dbgServDelivery");
  Edit& edtOther = f.form.add<Edit>("edtOther");
  GridForm() {
    // IDSITSERSP is loaded but gets no column here; the drawing tests read it to choose colours.
    test::loadRows(cds, {{"CDARVSERV", 20}, {"DSSERVICO", 50}, {"QTATUAPRODSP", 10}, {"IDSITSERSP", 1}},
                   {{"01.001", "Refeição quente", "10", "1"}, {"01.002", "Lanche", "5", "3"}});
    dts.setDataSet(&cds);
    grid.setDataSource(&dts);
    grid.addColumn("CDARVSERV", "Código");
    grid.addColumn("DSSERVICO", "Descrição");
    grid.addColumn("QTATUAPRODSP", "Qtde.");
  }
  std::string value(const char* field) const { return cds.fieldByName(field).asString(); }
};

TEST(Grid, FirstTypedCharacterReplacesTheCellAndEnterWritesIt) {
  GridForm t;
  ASSERT_TRUE(t.f.user.gridColumn("dbgServDelivery", "QTATUAPRODSP"));
  EXPECT_EQ(t.f.form.focused(), &t.grid);
  // The 7 replaces the old "10" and the 2 is appended, which gives "72" and not "1072". The first
  // character already puts the data set in Edit, but the field keeps 10 until Enter.
  t.f.user.typeText("dbgServDelivery", "72");
  EXPECT_TRUE(t.grid.editorMode());
  EXPECT_EQ(t.grid.editorText(), "72");
  EXPECT_EQ(t.cds.state(), DataSetState::Edit);
  EXPECT_EQ(t.value("QTATUAPRODSP"), "10");
  t.f.user.key("dbgServDelivery", "Enter");
  EXPECT_FALSE(t.grid.editorMode());
  EXPECT_EQ(t.value("QTATUAPRODSP"), "72");
}

TEST(Grid, F2AndEnterOpenTheEditorKeepingTheText) {
  for (const char* opener : {"F2", "Enter"}) {
    // Each key gets a new form, because the typing below leaves the record in Edit and would spoil
    // the Browse check of the next round.
    GridForm t;
    t.f.user.gridColumn("dbgServDelivery", "DSSERVICO");
    t.f.user.key("dbgServDelivery", opener);
    EXPECT_TRUE(t.grid.editorMode()) << opener;
    EXPECT_EQ(t.cds.state(), DataSetState::Browse) << "opening changes nothing yet";
    t.f.user.typeText("dbgServDelivery", "!");
    EXPECT_EQ(t.grid.editorText(), "Refeição quente!") << opener;
  }
}

TEST(Grid, EditorValueReachesTheFieldBeforeTheColumnExitStep) {
  GridForm t;
  std::vector<std::string> seen;
  // Reading the field inside the step proves the order: it would still give "01.001" if the editor
  // were written after the column exit.
  t.grid.onColExit = [&](DBGrid& g) { seen.push_back(g.selectedField()->asString()); };
  t.grid.onColEnter = [&](DBGrid& g) { seen.push_back("enter " + g.selectedColumn()->fieldName); };
  t.f.user.gridColumn("dbgServDelivery", "CDARVSERV");
  t.f.user.typeText("dbgServDelivery", "02.007");
  t.f.user.gridColumn("dbgServDelivery", "QTATUAPRODSP");
  EXPECT_EQ(seen, (std::vector<std::string>{"02.007", "enter QTATUAPRODSP"}));
}

TEST(Grid, RefusingColumnExitKeepsTheColumnWithTheValueWritten) {
  GridForm t;
  t.f.user.gridColumn("dbgServDelivery", "CDARVSERV");
  t.grid.onColExit = [](DBGrid&) { throw std::runtime_error("Serviço inválido"); };
  t.f.user.typeText("dbgServDelivery", "99");
  EXPECT_FALSE(t.f.user.gridColumn("dbgServDelivery", "DSSERVICO"));
  EXPECT_EQ(t.grid.selectedColumn()->fieldName, "CDARVSERV");
  // The refusal keeps the column but does not take back the value, so the field already holds the
  // rejected "99".
  EXPECT_EQ(t.value("CDARVSERV"), "99");
  EXPECT_EQ(t.f.dialogs.messageTexts(), std::vector<std::string>{"Serviço inválido"});
}

TEST(Grid, MovingToAnotherRowPostsAModifiedRecord) {
  GridForm t;
  t.f.user.gridColumn("dbgServDelivery", "QTATUAPRODSP");
  t.f.user.typeText("dbgServDelivery", "3");
  // Leaving the row writes the editor's "3" to the field and posts the record, which is why the
  // state is Browse with one change. Rows are counted from 1.
  ASSERT_TRUE(t.f.user.gridRow("dbgServDelivery", 2));
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  EXPECT_EQ(t.cds.recNo(), 2);
  EXPECT_EQ(t.grid.selectedColumn()->fieldName, "QTATUAPRODSP");  // the column stays
  EXPECT_EQ(t.cds.changeCount(), 1);
  // The cursor is on row 2 now, so it must go back before the posted value can be read.
  t.cds.first();
  EXPECT_EQ(t.value("QTATUAPRODSP"), "3");
}

TEST(Grid, DownOnTheLastRowAppendsAndUpCancelsTheUntouchedInsertion) {
  GridForm t;
  t.f.user.gridRow("dbgServDelivery", 2);
  t.f.user.key("dbgServDelivery", "Down");
  EXPECT_EQ(t.cds.state(), DataSetState::Insert);
  t.f.user.key("dbgServDelivery", "Down");  // no second empty row
  // Two loaded rows plus one insertion make three. The second Down finds the new row untouched and
  // must not append another.
  EXPECT_EQ(t.cds.viewRowCount(), 3);
  t.f.user.key("dbgServDelivery", "Up");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  EXPECT_EQ(t.cds.recordCount(), 2);
}

TEST(Grid, LeavingTheGridCancelsAnUntouchedInsertionAndWritesATypedOne) {
  GridForm t;
  t.f.user.focus("dbgServDelivery");
  t.f.user.key("dbgServDelivery", "Insert");
  ASSERT_EQ(t.cds.state(), DataSetState::Insert);
  t.f.user.focus("edtOther");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  EXPECT_EQ(t.cds.recordCount(), 2);

  t.f.user.focus("dbgServDelivery");
  t.f.user.key("dbgServDelivery", "Insert");
  t.f.user.typeText("dbgServDelivery", "05.001");
  t.f.user.focus("edtOther");
  // Leaving the grid writes the typed text to the field but does not post, so the record stays in
  // Insert. The untouched insertion above was cancelled instead.
  EXPECT_EQ(t.cds.state(), DataSetState::Insert);
  EXPECT_EQ(t.value("CDARVSERV"), "05.001");
}

TEST(Grid, InPlaceEditorTakesTheFieldsEditMask) {
  GridForm t;
  t.cds.fieldByName("CDARVSERV").editMask = "99.999;1;_";
  t.f.user.gridColumn("dbgServDelivery", "CDARVSERV");
  // 0 and 2 fill the first group, x fits no digit position and is dropped, the point is stepped
  // over, and 007 fills the rest. Backspace then removes the 7, and the 9 takes its place. The
  // point is stored with the value because the second part of the mask is 1.
  t.f.user.typeText("dbgServDelivery", "02x007");
  EXPECT_EQ(t.grid.editorText(), "02.007");
  t.f.user.key("dbgServDelivery", "Backspace");
  EXPECT_EQ(t.grid.editorText(), "02.00");
  t.f.user.typeText("dbgServDelivery", "9");
  t.f.user.gridColumn("dbgServDelivery", "DSSERVICO");
  EXPECT_EQ(t.value("CDARVSERV"), "02.009");
}

TEST(Grid, EscapeDropsTheEditorTextThenCancelsTheRecord) {
  GridForm t;
  t.f.user.gridColumn("dbgServDelivery", "DSSERVICO");
  t.f.user.typeText("dbgServDelivery", "Jantar");
  t.f.user.key("dbgServDelivery", "Escape");
  EXPECT_FALSE(t.grid.editorMode());
  // The first Escape only closes the editor, so "Jantar" never reaches the field while the record
  // stays in Edit. The second Escape cancels the record.
  EXPECT_EQ(t.cds.state(), DataSetState::Edit);
  EXPECT_EQ(t.value("DSSERVICO"), "Refeição quente");
  t.f.user.key("dbgServDelivery", "Escape");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
}

TEST(Grid, CtrlDeleteRemovesTheRowAfterConfirmation) {
  GridForm t;
  t.f.user.focus("dbgServDelivery");
  // The answer must be queued before the key, because the question is asked while the key is being
  // handled.
  t.f.dialogs.queueAnswer("OK");
  t.f.user.key("dbgServDelivery", "Ctrl+Delete");
  EXPECT_EQ(t.f.dialogs.log().back().buttons, (std::vector<std::string>{"OK", "Cancelar"}));
  EXPECT_EQ(t.cds.recordCount(), 1);
  t.f.user.key("dbgServDelivery", "Delete");  // without Ctrl nothing is deleted
  EXPECT_EQ(t.cds.recordCount(), 1);
}

TEST(Grid, KeyStepsCanCancelTheKey) {
  GridForm t;
  // The zeroed key stops before the editor opens, so the data set does not even enter Edit.
  t.grid.onKeyPress = [](Control&, char32_t& key) {
    if (key == U'x') key = 0;
  };
  // F2 produces no character, so it has to be cancelled here and not in the key press step.
  t.grid.onKeyDown = [](Control&, int& key, ShiftState) {
    if (key == vk::F2) key = 0;
  };
  t.f.user.gridColumn("dbgServDelivery", "DSSERVICO");
  t.f.user.typeText("dbgServDelivery", "x");
  EXPECT_FALSE(t.grid.editorMode());
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  t.f.user.key("dbgServDelivery", "F2");
  EXPECT_FALSE(t.grid.editorMode());
}

TEST(Grid, AbortInTheKeyPressStepLeavesTheRecordUntouched) {
  GridForm t;
  // This step runs before the data set enters Edit, so aborting in it leaves nothing to cancel.
  // The abort adds no box of its own, which leaves exactly one message.
  t.grid.onKeyPress = [&](Control&, char32_t&) {
    t.f.dialogs.showMessage(MessageKind::Error, "O delivery está faturado e não poderá ser alterado.");
    abortSilently();
  };
  t.f.user.gridColumn("dbgServDelivery", "QTATUAPRODSP");
  EXPECT_FALSE(t.f.user.typeText("dbgServDelivery", "5"));
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  EXPECT_EQ(t.f.dialogs.messageTexts().size(), 1u);
}

TEST(Grid, ReadOnlyColumnsAndGridsWithoutEditingTakeNoTyping) {
  GridForm t;
  t.grid.column(0).readOnly = true;
  t.f.user.gridColumn("dbgServDelivery", "CDARVSERV");
  t.f.user.typeText("dbgServDelivery", "1");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  t.grid.options.editing = false;
  // The test moves to a column that is not read-only, so only the grid option can be what blocks
  // the typing.
  t.f.user.gridColumn("dbgServDelivery", "DSSERVICO");
  t.f.user.typeText("dbgServDelivery", "1");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
}

TEST(Grid, TabMovesBetweenCellsWhenTheGridTakesTab) {
  GridForm t;
  t.grid.options.tabs = true;
  t.f.user.gridColumn("dbgServDelivery", "CDARVSERV");
  t.f.user.key("dbgServDelivery", "Tab");
  EXPECT_EQ(t.grid.selectedIndex(), 1);
  t.f.user.key("dbgServDelivery", "Tab");
  // From index 0 the three Tabs go to 1, to 2, and then to index 0 of row 2.
  t.f.user.key("dbgServDelivery", "Tab");  // past the last column: next row, first column
  EXPECT_EQ(t.grid.selectedIndex(), 0);
  EXPECT_EQ(t.cds.recNo(), 2);
  t.grid.options.tabs = false;
  std::vector<char32_t> pressed;
  // The step is attached only now, so the Tabs that moved between cells are not counted.
  t.grid.onKeyPress = [&](Control&, char32_t& key) { pressed.push_back(key); };
  t.f.user.key("dbgServDelivery", "Tab");
  EXPECT_EQ(t.f.form.focused(), &t.edtOther);
  EXPECT_TRUE(pressed.empty()) << "a Tab that leaves the grid is not a key press of the grid";
}

TEST(Grid, ColumnsAreFoundAndReboundByFieldName) {
  GridForm t;
  // The lookup ignores upper and lower case, and a field without a column gives -1.
  EXPECT_EQ(t.grid.columnIndex("qtatuaprodsp"), 2);
  EXPECT_EQ(t.grid.columnIndex("VRTOTSERVD"), -1);
  // Binding a column to another field keeps its title, as the last check shows.
  t.grid.column(2).fieldName = "IDSITSERSP";
  EXPECT_EQ(t.grid.columnFields(), (std::vector<std::string>{"CDARVSERV", "DSSERVICO", "IDSITSERSP"}));
  EXPECT_EQ(t.grid.column(2).title, "Qtde.");
}

TEST(Grid, CellButtonRunsItsStepOnlyWhereTheColumnHasOne) {
  GridForm t;
  int pressed = 0;
  t.grid.onEditButtonClick = [&](DBGrid&) { ++pressed; };
  t.grid.column(0).buttonStyle = ColumnButton::Ellipsis;
  t.f.user.gridColumn("dbgServDelivery", "CDARVSERV");
  EXPECT_TRUE(t.f.user.gridButton("dbgServDelivery"));
  EXPECT_EQ(pressed, 1);
  t.f.user.gridColumn("dbgServDelivery", "DSSERVICO");
  // DSSERVICO has no button, so pressing one there is a script error and throws instead of
  // returning false.
  EXPECT_THROW(t.f.user.gridButton("dbgServDelivery"), HarnessError);
}

// The screens' drawing: info background, font by situation, highlight when selected, text at
// two pixels, clipped, focus rectangle.
void drawLikeTheScreen(DBGrid& grid, Canvas& canvas, const Rect& rect, int, Column& column, DrawState state) {
  canvas.brushColor = clInfoBk;
  canvas.fillRect(rect);
  // This must be the value of the row being painted, not of the current record: row 2 is painted
  // red while the cursor is on row 1. A null or any value other than 1 and 3 leaves the font
  // colour as it came.
  const Variant sit = grid.rowValue("IDSITSERSP");
  if (!sit.isNull()) {
    switch (sit.toInt()) {
      case 1:
        canvas.fontColor = clGreen;
        break;
      case 3:
        canvas.fontColor = clRed;
        break;
      default:
        break;
    }
  }
  // The highlight comes after the situation colours, because its fill and white font have to
  // replace them. Drawn earlier, it would be painted over.
  if (state.selected) {
    canvas.brushColor = clHighlight;
    canvas.fillRect(rect);
    canvas.fontColor = clWhite;
  }
  canvas.textRect(rect, rect.left + 2, rect.top + 2, grid.rowText(column));
  if (state.focused) canvas.drawFocusRect(rect);
}

TEST(Grid, OwnerDrawingIsRecordedPerCell) {
  GridForm t;
  t.grid.defaultDrawing = false;
  t.grid.onDrawColumnCell = drawLikeTheScreen;
  const PaintedCell second = t.grid.paintCell(2, "DSSERVICO");
  EXPECT_EQ(second.text, "Lanche");
  EXPECT_EQ(second.fontColor, clRed);
  EXPECT_EQ(second.color, clInfoBk);
  EXPECT_FALSE(second.focusRect);
  EXPECT_EQ(t.grid.paintCell(1, "DSSERVICO").fontColor, Color::rgb(0, 128, 0));

  // This gives the grid the focus on that cell, so its state is both selected and focused; the
  // cells painted above were neither.
  t.f.user.gridColumn("dbgServDelivery", "CDARVSERV");
  const PaintedCell selected = t.grid.paintCell(1, "CDARVSERV");
  // The cell was filled twice, and the recorded colour is that of the last fill.
  EXPECT_EQ(selected.color, clHighlight);
  EXPECT_EQ(selected.fontColor.toText(), "255,255,255");
  EXPECT_TRUE(selected.focusRect);

  RecordingCanvas canvas;
  t.grid.paint(canvas);
  const auto& drawn = canvas.drawn();
  // The whole grid is painted here, so the text of row 2 is looked up among all recorded
  // operations to check its two-pixel offset.
  const auto text = std::find_if(drawn.begin(), drawn.end(), [](const RecordingCanvas::Drawn& d) {
    return d.op == RecordingCanvas::Op::Text && d.text == "01.002";
  });
  ASSERT_NE(text, drawn.end());
  EXPECT_EQ(text->x, text->rect.left + 2);
  EXPECT_EQ(text->y, text->rect.top + 2);
  // The data set has two rows, so painting a cell of row 3 must throw.
  EXPECT_THROW(t.grid.paintCell(3, "DSSERVICO"), FormsError);
}

TEST(Grid, DefaultDrawingWritesTheDisplayText) {
  GridForm t;
  // The step turns the stored "3" into "Ca" and anything else into "Pe". The default drawing must
  // use this display text and not the stored value.
  t.cds.fieldByName("IDSITSERSP").onGetText = [](Field& fld, std::string& text, bool) {
    text = fld.asString() == "3" ? "Ca" : "Pe";
  };
  t.grid.addColumn("IDSITSERSP", "Sit");
  EXPECT_EQ(t.grid.paintCell(2, "IDSITSERSP").text, "Ca");
  EXPECT_EQ(t.grid.paintCell(1, "IDSITSERSP").text, "Pe");
}

}  // namespace
}  // namespace dlv::forms
