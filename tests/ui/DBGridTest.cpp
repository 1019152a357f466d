/*
 * Tests the data-aware grid, first as a bare model and then as a shown widget, once for each
 * engine through INSTANTIATE_ENGINE_TESTS. The GridModel fixture binds a TDBGridModel to the
 * fixture's Source with the four columns of kListColumns. A QAbstractItemModelTester in fatal mode
 * watches every signal the model sends while the dataset is edited, appended to, filtered,
 * disabled or closed. The Grid fixture shows a real TDBGrid and drives it with mouse clicks and
 * key presses. It checks that the selected row and the dataset's current record follow each other,
 * and that column widths are counted in characters of the font.
 */
#include "ChargeRowsFixture.h"

#include "platform/core/Errors.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QToolTip>

namespace {

// Each entry is a field name, a width in characters and a title. The grid turns the width into
// pixels as chars * CharWidth + CellMargin, so the 17 of the first column scales with the font.
const QList<TDBGridColumn> kListColumns = {
    {QStringLiteral("FSN"), 17, QStringLiteral("Charge #")},
    {QStringLiteral("AON"), 4, QStringLiteral("AON")},
    {QStringLiteral("BONDAMT"), 10, QStringLiteral("Bond Amount")},
    {QStringLiteral("FSDESC"), 70, QStringLiteral("Description")},
};

// Looks up the index of INACTIVE on each call and reads the row by position, so the dataset's
// current record is left alone. Active rows get a default-constructed QColor, which the test
// treats as not red.
QColor InactiveInRed(TCustomDADataSet* ADataSet, int ARow) {
    const int inactive = ADataSet->FieldByName(QStringLiteral("INACTIVE"))->Index();
    return ADataSet->RowValue(ARow, inactive).toBool() ? QColor(255, 0, 0) : QColor();
}

class GridModel : public ChargeRowsTest {
protected:
    // The base setup runs first so that Charges and Source exist before the model is given its
    // columns and bound to the source.
    void SetUpDatabase() override {
        ChargeRowsTest::SetUpDatabase();
        Model.SetColumns(kListColumns);
        Model.SetDataSource(&Source);
    }

    // Reads through index() and data() with the display role, so it sees exactly what a view would
    // show.
    QString Cell(int ARow, int AColumn) const { return Model.index(ARow, AColumn).data().toString(); }

    // Walks rowCount(), so a closed or disabled dataset gives an empty list rather than an error.
    QStringList Column(int AColumn) const {
        QStringList cells;
        for (int row = 0; row < Model.rowCount(); ++row)
            cells.append(Cell(row, AColumn));
        return cells;
    }

    TDBGridModel Model;
    // Declared after Model, so the tester is built after the model it watches and destroyed before
    // it. Fatal mode aborts at the first malformed model signal.
    QAbstractItemModelTester Tester{&Model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// Record 3 is made current before the reads. The final RecNo check proves the model reads all five
// rows without scrolling the dataset.
TEST_P(GridModel, ShowsTheColumnsOfTheShownRowsWithoutMovingTheDataSet) {
    Charges.SetRecNo(3);
    EXPECT_EQ(Model.rowCount(), 5);
    EXPECT_EQ(Model.columnCount(), 4);
    EXPECT_EQ(Column(0), (QStringList{"316.193", "316.1935", "790.01", "812.014", "843.02"}));
    // Row 1 has no bond amount and shows "", while row 4 holds zero and shows "0", so a null stays
    // distinct from zero.
    EXPECT_EQ(Column(2), (QStringList{"500", "", "250.5", "1000", "0"}));
    EXPECT_EQ(Model.headerData(0, Qt::Horizontal).toString(), "Charge #");
    EXPECT_EQ(Model.headerData(3, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(Model.ColumnWidth(3), 70);
    // The mask drops the vertical bits, leaving the numeric column right-aligned and the text
    // column left-aligned.
    EXPECT_EQ(Model.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(Model.index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_FALSE(Model.flags(Model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(Charges.RecNo(), 3);

    // No columns given: one per visible field, titled by its label.
    Charges.FieldByName(QStringLiteral("CHARGE_TEMPLATE_ARREST"))->SetVisible(false);
    // With one of the fields hidden, an empty column list gives FieldCount - 1 columns. The titles
    // are compared without case.
    Model.SetColumns({});
    EXPECT_EQ(Model.columnCount(), Charges.FieldCount() - 1);
    EXPECT_EQ(Model.headerData(0, Qt::Horizontal).toString().toUpper(),
              Charges.Fields(0)->DisplayLabel().toUpper());
}

TEST_P(GridModel, FollowsEveryChangeOfTheDataSetsRows) {
    Charges.SetKeyFields(QStringLiteral("UNIQUEKEY"));
    Charges.SetRecNo(2);
    Charges.Edit();
    Charges.FieldByName(QStringLiteral("FSN"))->SetAsString(QStringLiteral("316.19X"));
    EXPECT_EQ(Cell(1, 0), "316.19X");  // the row being edited shows what was typed
    Charges.Cancel();
    EXPECT_EQ(Cell(1, 0), "316.1935");

    // The appended row K6 / 999.9 must show up as the last row at once.
    Charges.Append();
    Charges.FieldByName(QStringLiteral("UNIQUEKEY"))->SetAsString(QStringLiteral("K6"));
    Charges.FieldByName(QStringLiteral("FSN"))->SetAsString(QStringLiteral("999.9"));
    Charges.Post();
    EXPECT_EQ(Column(0).last(), "999.9");

    // Deleting record 1 (316.193) leaves 316.1935 first. The count goes 5 + 1 appended - 1 deleted
    // = 5.
    Charges.SetRecNo(1);
    Charges.Delete();
    EXPECT_EQ(Column(0).first(), "316.1935");
    EXPECT_EQ(Model.rowCount(), 5);

    // Keeping only active rows leaves three of the five, in the dataset's order.
    Charges.SetFilter([](TCustomDADataSet* ADataSet) {
        return !ADataSet->FieldByName(QStringLiteral("INACTIVE"))->AsBoolean();
    });
    EXPECT_EQ(Column(0), (QStringList{"790.01", "843.02", "999.9"}));
    // Clearing the filter and refreshing brings the count back to five.
    Charges.SetFilter({});
    Charges.Refresh();
    EXPECT_EQ(Model.rowCount(), 5);

    // A disabled source shows no rows, and enabling it again restores them without reopening.
    Source.SetEnabled(false);
    EXPECT_EQ(Model.rowCount(), 0);
    Source.SetEnabled(true);
    EXPECT_EQ(Model.rowCount(), 5);
    Charges.Close();
    EXPECT_EQ(Model.rowCount(), 0);
    EXPECT_EQ(Model.columnCount(), 4);  // the titles stay
}

// A list read in steps shows its first rows at once and grows as the rest
// arrives; a step that reads nothing more changes nothing.
TEST_P(GridModel, GrowsAsTheRowsOfAListReadInStepsArrive) {
    // Reopening with FetchAll off and a step of two rows means only part of the list is read at
    // first.
    Charges.Close();
    Charges.SetFetchAll(false);
    Charges.SetFetchRows(2);
    Charges.Open();
    EXPECT_EQ(Column(0), (QStringList{"316.193", "316.1935"}));
    Charges.MoveBy(2);  // reads as many more rows as it moves
    EXPECT_EQ(Column(0), (QStringList{"316.193", "316.1935", "790.01", "812.014"}));
    // Asking for RecordCount is expected to read the rest. The model then grows from four rows to
    // five without being reset.
    EXPECT_EQ(Charges.RecordCount(), 5);
    EXPECT_EQ(Column(0), (QStringList{"316.193", "316.1935", "790.01", "812.014", "843.02"}));
    EXPECT_EQ(Model.rowCount(), 5);
}

// In the fixture's data, rows 1 and 3 are inactive. The colour is read from column 1 through
// ForegroundRole, and rows whose callback colour is default must not come out red.
TEST_P(GridModel, ColoursRowsByTheirValues) {
    Model.SetRowColor(InactiveInRed);
    QList<bool> red;
    for (int row = 0; row < Model.rowCount(); ++row) {
        const QVariant brush = Model.index(row, 1).data(Qt::ForegroundRole);
        red.append(brush.isValid() && brush.value<QBrush>().color() == QColor(255, 0, 0));
    }
    EXPECT_EQ(red, (QList<bool>{false, true, false, true, false}));
}

INSTANTIATE_ENGINE_TESTS(GridModel);

class Grid : public ChargeRowsTest {
protected:
    // The grid is shown and the test waits for it to be exposed, so that visualRect and the
    // simulated clicks use real geometry. A failed ASSERT here returns only from this setup
    // function.
    void SetUpDatabase() override {
        ChargeRowsTest::SetUpDatabase();
        FGrid.SetColumns(kListColumns);
        FGrid.SetDataSource(&Source);
        FGrid.resize(900, 300);
        FGrid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FGrid));
    }

    // Returns a row only when exactly one row is selected and it is also the current index. No
    // selection, several rows or a mismatch all give -1.
    int SelectedRow() const {
        const QModelIndexList rows = FGrid.selectionModel()->selectedRows();
        return rows.size() == 1 && rows.first().row() == FGrid.currentIndex().row() ? rows.first().row() : -1;
    }

    // visualRect is in viewport coordinates, so the click goes to the viewport and lands at the
    // centre of the row's cell in column 1.
    void ClickRow(int ARow) {
        const QRect cell = FGrid.visualRect(FGrid.model()->index(ARow, 1));
        QTest::mouseClick(FGrid.viewport(), Qt::LeftButton, {}, cell.center());
    }

    TDBGrid FGrid;
};

// Model rows start at 0 and RecNo starts at 1, so clicking row 3 makes record 4 current. Key Up
// then goes to record 3, whose FSN is 790.01.
TEST_P(Grid, SelectionAndDataSetFollowEachOther) {
    EXPECT_EQ(SelectedRow(), 0);
    ClickRow(3);
    EXPECT_EQ(Charges.RecNo(), 4);
    QTest::keyClick(&FGrid, Qt::Key_Up);
    EXPECT_EQ(Charges.RecNo(), 3);
    EXPECT_EQ(Current("FSN"), "790.01");

    Charges.Last();
    EXPECT_EQ(SelectedRow(), 4);
    ASSERT_TRUE(Charges.Locate(QStringLiteral("FSN"), QStringLiteral("316.193"), loPartialKey));
    EXPECT_EQ(SelectedRow(), 0);
    // A refresh must keep record 5 selected, at row 4.
    Charges.SetRecNo(5);
    Charges.Refresh();
    EXPECT_EQ(SelectedRow(), 4);
    Charges.SetKeyFields(QStringLiteral("UNIQUEKEY"));
    // Deleting the last record moves to the one before it, which is row 3 and record 4.
    Charges.Delete();
    EXPECT_EQ(SelectedRow(), 3);
    EXPECT_EQ(Charges.RecNo(), 4);
    // Closing the dataset clears the selection, and reopening it selects the first row.
    Charges.Close();
    EXPECT_EQ(SelectedRow(), -1);
    Charges.Open();
    EXPECT_EQ(SelectedRow(), 0);
}

// Clearing the NOT NULL key makes the post fail when the click on row 4 tries to leave the row.
// The error box is recorded by the script, and the dataset stays in edit on record 2 with row 1
// selected.
TEST_P(Grid, ARowThatCannotBePostedKeepsTheDataSetAndTheSelection) {
    Charges.SetRecNo(2);
    Charges.Edit();
    Charges.FieldByName(QStringLiteral("UNIQUEKEY"))->Clear();  // NOT NULL
    TDialogScript script;
    ClickRow(4);
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages().first().Type, mtError);
    EXPECT_EQ(Charges.State(), dsEdit);
    EXPECT_EQ(Charges.RecNo(), 2);
    EXPECT_EQ(SelectedRow(), 1);
    // Cancel discards the failed edit so the dataset is not left in edit mode.
    Charges.Cancel();
}

TEST_P(Grid, ColumnWidthsAreCharactersOfTheFontAndSurviveARefresh) {
    // Uses the grid's current font metrics, so after the font changes the same formula checks the
    // new widths.
    const auto expected = [this](int AColumn, int AChars) {
        return AChars * TDBGrid::CharWidth(FGrid.fontMetrics()) + FGrid.CellMargin() == FGrid.columnWidth(AColumn);
    };
    EXPECT_TRUE(expected(0, 17));
    EXPECT_TRUE(expected(3, 70));
    EXPECT_EQ(FGrid.model()->headerData(0, Qt::Horizontal).toString(), "Charge #");

    QFont bigger = FGrid.font();
    bigger.setPointSize(bigger.pointSize() * 2);
    const int before = FGrid.columnWidth(3);
    FGrid.setFont(bigger);
    EXPECT_GT(FGrid.columnWidth(3), before);
    EXPECT_TRUE(expected(3, 70));

    // A width the user sets by hand must survive a refresh rather than be reset from the character
    // count.
    FGrid.horizontalHeader()->resizeSection(0, 333);  // as the user drags it
    Charges.Refresh();
    EXPECT_EQ(FGrid.columnWidth(0), 333);
}

// Record 2 is the one with key K2. Without SetAllowDelete, Ctrl+Delete neither asks nor deletes.
TEST_P(Grid, CtrlDeleteDeletesTheCurrentRowOnceConfirmed) {
    Charges.SetKeyFields(QStringLiteral("UNIQUEKEY"));
    Charges.SetRecNo(2);
    QTest::keyClick(&FGrid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Charges.RecordCount(), 5);  // not allowed: nothing asked, nothing deleted

    FGrid.SetAllowDelete(true);
    {
        TDialogScript script;
        // The first Ctrl+Delete is answered Cancel and keeps five rows. The second is answered OK
        // and deletes K2, leaving four rows with the selection on row 1, where the next record now
        // sits.
        script.Answer(mrCancel).Answer(mrOk);
        QTest::keyClick(&FGrid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(Charges.RecordCount(), 5);
        QTest::keyClick(&FGrid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(script.Texts(), (QStringList{"Delete record?", "Delete record?"}));
        EXPECT_EQ(script.Messages().first().Buttons, mbOK | mbCancel);
    }
    EXPECT_EQ(Charges.RecordCount(), 4);
    EXPECT_FALSE(Stored(QStringLiteral("K2"), "FSN").isValid());
    EXPECT_EQ(SelectedRow(), 1);
}

TEST_P(Grid, HintShowsTheFullTextOfACellCutShort) {
    // Column 3 is narrowed to 40 pixels so its description is cut short, while column 1 still
    // fits.
    FGrid.setColumnWidth(3, 40);
    const auto hintOver = [this](int AColumn) {
        const QRect cell = FGrid.visualRect(FGrid.model()->index(0, AColumn));
        // The tooltip event is sent straight to the viewport, so the test does not depend on hover
        // timing.
        QHelpEvent event(QEvent::ToolTip, cell.center(), FGrid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(FGrid.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hintOver(1), "");
    EXPECT_EQ(hintOver(3), "driving under the influence");
}

INSTANTIATE_ENGINE_TESTS(Grid);

}  // namespace
