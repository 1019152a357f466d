/*
 * Tests the charge list window on each engine with the shared ChargeWindowsTest fixture. Each test
 * shows the list, optionally with ini text, then drives its actions, buttons, grid keys and search
 * box. It checks the rows and the current row of Charges, the sort field and its caption, and the
 * stored rows. Dialogs are answered by TDialogScript handlers or, for a real message box, through
 * WhenModalOpens. The layout tests compare widget widths with font metrics of the texts shown.
 */
#include "ChargeWindowsFixture.h"

#include "charges/fmCfgChargeNew.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Dialogs.h"
#include "support/ModalGuard.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <numeric>

namespace {

using CfgChargeList = ChargeWindowsTest;

// Closes the edit window the way its "&Close" button does.
void CloseEditWindow(QDialog& AWindow) {
    AWindow.accept();
}

TEST_P(CfgChargeList, FirstShowListsTheActiveChargesByNumberAndFillsTheStatusBar) {
    // The first show lists only the three active charges of the five stored, in FSN order. The
    // status panels show the agency, the user, the access level and the version.
    ShowList();
    EXPECT_EQ(frmCfgChargeList->windowTitle(), "Charge Configuration");
    EXPECT_EQ(Column(Charges(), "FSN"), (QStringList{"316.193", "790.01", "843.02"}));
    EXPECT_EQ(frmCfgChargeList->SortField(), "FSN");
    EXPECT_EQ(Child<QLabel>(frmCfgChargeList, "lblSortBy")->text(), "Charge Number");
    EXPECT_TRUE(Child<QAction>(frmCfgChargeList, "Charge1")->isChecked());
    EXPECT_EQ(Child<QLabel>(frmCfgChargeList, "Panel2")->text(), "CORAL HAVEN POLICE");
    EXPECT_EQ(Child<QLabel>(frmCfgChargeList, "Panel0")->text(), "clerk");
    EXPECT_EQ(Child<QLabel>(frmCfgChargeList, "Panel1")->text(), "Access: FA");
    EXPECT_EQ(dtmAccess->UserName(), "clerk");
    EXPECT_EQ(Child<QLabel>(frmCfgChargeList, "Panel3")->text(), "Version: " CHARGECFG_TEST_FILE_VERSION);
    EXPECT_TRUE(dtmCharges->tblFSS_Category->Active());
    EXPECT_TRUE(dtmMastCfg->tblCfgChoices->Active());
}

TEST_P(CfgChargeList, FirstShowReadsTheListOnceInItsStartingOrder) {
    // CreateAll builds the windows without showing them. The AfterOpen hook then records the sort
    // order at every open, so a single "FSN" proves the list was read exactly once.
    CreateAll();
    QStringList readOrders;
    Charges()->AfterOpen = [&](TCustomDADataSet*) { readOrders << Charges()->OrderBy(); };
    frmCfgChargeList->show();
    EXPECT_EQ(readOrders, QStringList{"FSN"});
    EXPECT_EQ(Column(Charges(), "FSN"), (QStringList{"316.193", "790.01", "843.02"}));
}

TEST_P(CfgChargeList, SortsAndSearchesByTheChosenColumn) {
    ShowList();
    auto* find = Child<QLineEdit>(frmCfgChargeList, "txtFind");
    struct Case {
        const char* Item;
        const char* Field;
        const char* Caption;
        const char* Search;
        const char* Found;
    };
    // Each case chooses a sort action, types a search and presses Return. The search matches the
    // start of the chosen column in any letter case: "resis" finds 843.02 under the description
    // sort, and "v0" finds it under the violation code sort.
    const Case cases[] = {
        {"Charge1", "FSN", "Charge Number", "790", "790.01"},
        {"Description1", "FSDESC", "Charge Description", "resis", "843.02"},
        {"AON1", "AON", "AON", "13a", "316.193"},
        {"miCharge", "FCICCODEV", "Charge", "weap", "790.01"},
        {"ViolationCode1", "VIOLATIONCODE", "Violation Code", "v0", "843.02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        // Each case starts from the first row, so the search itself has to move the current row.
        Charges()->First();
        Child<QAction>(frmCfgChargeList, c.Item)->trigger();
        EXPECT_EQ(frmCfgChargeList->SortField(), c.Field);
        EXPECT_EQ(Child<QLabel>(frmCfgChargeList, "lblSortBy")->text(), c.Caption);
        EXPECT_TRUE(Child<QAction>(frmCfgChargeList, c.Item)->isChecked());
        find->setText(QString::fromLatin1(c.Search));
        QTest::keyClick(find, Qt::Key_Return);
        EXPECT_EQ(Current("FSN"), c.Found);
    }
    Child<QAction>(frmCfgChargeList, "Description1")->trigger();
    // Sorted by description, 790.01 ("CARRYING A WEAPON") comes first and 843.02 last.
    EXPECT_EQ(Column(Charges(), "FSN"), (QStringList{"790.01", "316.193", "843.02"}));
    // Nothing found: the current row stays; an empty box re-reads the list.
    find->setText("zzz");
    frmCfgChargeList->FindBySortOrder();
    EXPECT_EQ(Current("FSN"), "790.01");
    // K5 is the charge 843.02. Once its description becomes "AAA", clearing the box and searching
    // again puts it first, which shows the list was re-read and not only searched.
    Connection().ExecSQL("UPDATE FSS_AFIS SET FSDESC = 'AAA' WHERE UNIQUEKEY = 'K5'");
    find->clear();
    frmCfgChargeList->FindBySortOrder();
    EXPECT_EQ(Column(Charges(), "FSDESC").first(), "AAA");
}

TEST_P(CfgChargeList, TheSearchBoxTakesABlankWhileSpaceIsTheFindShortcutElsewhere) {
    ShowList();
    frmCfgChargeList->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCfgChargeList));
    auto* find = Child<QLineEdit>(frmCfgChargeList, "txtFind");
    QAction* findItem = Child<QAction>(frmCfgChargeList, "Find1");
    // While the search box has focus, the Find1 action has no shortcut, so Space types a blank.
    // Space comes back as the shortcut once the grid takes focus.
    findItem->trigger();
    EXPECT_TRUE(find->hasFocus());
    EXPECT_TRUE(findItem->shortcut().isEmpty());
    QTest::keyClicks(find, "a b");
    EXPECT_EQ(find->text(), "a b");
    Child<TDBGrid>(frmCfgChargeList, "wwDBGridCharge")->setFocus();
    EXPECT_EQ(findItem->shortcut(), QKeySequence(Qt::Key_Space));
}

TEST_P(CfgChargeList, AddingStoresTheNumberAndShowsTheEditWindowOnTheNewRow) {
    struct Case {
        const char* Ini;
        const char* Typed;
        const char* Stored;
    };
    // With the mask a first group of two leaves a blank that is dropped; free text stays as typed, in capitals.
    const Case cases[] = {{"", "12.3456.7890", "12.3456.7890"}, {"[Charges]\r\nAllowFreeText=1\r\n", "ab 12", "AB 12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        ShowList(c.Ini);
        TDialogScript script;
        QString editCaption;
        script
            .OnShowModal([&](QDialog& ADialog) {
                auto* box = Child<QLineEdit>(&ADialog, "edCharge");
                box->setFocus();
                // home(false) puts the cursor at the start of the box before typing, so the mask
                // fills from its first position.
                box->home(false);
                QTest::keyClicks(box, QString::fromLatin1(c.Typed));
                ADialog.accept();
            })
            .OnShowModal([&](QDialog& ADialog) {
                editCaption = ADialog.windowTitle();
                CloseEditWindow(ADialog);
            });
        Child<QPushButton>(frmCfgChargeList, "btnAdd")->click();
        EXPECT_EQ(script.Pending(), 0) << script.Texts().join("|").toStdString();
        EXPECT_EQ(editCaption, QStringLiteral("Edit Charge # ") + c.Stored);
        EXPECT_EQ(Current("FSN"), c.Stored);
        // A new charge starts with JUV "N", a 22-character key and both flags false.
        EXPECT_EQ(Current("JUV"), "N");
        EXPECT_EQ(Current("UNIQUEKEY").size(), 22);
        EXPECT_FALSE(Charges()->FieldByName("INACTIVE")->AsBoolean());
        EXPECT_FALSE(Charges()->FieldByName("SHOWUCM")->AsBoolean());
        EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS WHERE FSN = '%1'").arg(c.Stored)).toInt(), 1);
        // Tear-down and set-up between cases let the next case start over with its own ini text.
        TearDown();
        SetUp();
    }
}

TEST_P(CfgChargeList, CancellingTheNewChargeDialogKeepsTheCurrentRow) {
    ShowList();
    // With the dialog rejected, the last row, 843.02, stays current, and all five stored charges
    // remain.
    Charges()->Last();
    TDialogScript script;
    script.OnShowModal([](QDialog& ADialog) { ADialog.reject(); });
    Child<QPushButton>(frmCfgChargeList, "btnAdd")->click();
    EXPECT_EQ(Current("FSN"), "843.02");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FSS_AFIS").toInt(), 5);
}

TEST_P(CfgChargeList, DeleteAsksAndDeletesOnlyOnYes) {
    ShowList();
    Charges()->Locate("FSN", "790.01");
    TDialogScript script;
    // The first click's No keeps K3. The second click's Yes deletes it, and the list drops it.
    script.Answer(mrNo).Answer(mrYes);
    Child<QPushButton>(frmCfgChargeList, "btnDelete")->click();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toInt(), 1);
    Child<QPushButton>(frmCfgChargeList, "btnDelete")->click();
    EXPECT_EQ(script.Texts(), (QStringList{"Delete Charge: <790.01 / CARRYING A WEAPON> ?",
                                           "Delete Charge: <790.01 / CARRYING A WEAPON> ?"}));
    EXPECT_EQ(script.Messages()[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toInt(), 0);
    EXPECT_EQ(Column(Charges(), "FSN"), (QStringList{"316.193", "843.02"}));
}

TEST_P(CfgChargeList, CtrlDeleteInTheGridAsksTheGridsOwnQuestion) {
    ShowList();
    TDialogScript script;
    script.Answer(mrOk);
    // Ctrl+Delete in the grid asks the grid's own "Delete record?" instead of the window's
    // question. Answered with OK, it deletes the current row, K1.
    QTest::keyClick(Child<TDBGrid>(frmCfgChargeList, "wwDBGridCharge"), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(script.Texts(), QStringList{"Delete record?"});
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'").toInt(), 0);
}

TEST_P(CfgChargeList, ShowInactiveListsAllChargesInRedAndKeepsTheSortCaption) {
    ShowList();
    Child<QAction>(frmCfgChargeList, "Description1")->trigger();
    Child<QAction>(frmCfgChargeList, "mmoShowInactive")->trigger();
    // Sorted by description with inactive charges shown, 316.1935 and 812.014 land at rows 1 and
    // 3. Only those rows are red in columns 0 and 8, and hiding inactive charges again leaves
    // three rows.
    EXPECT_EQ(Column(Charges(), "FSN"), (QStringList{"316.193", "316.1935", "790.01", "812.014", "843.02"}));
    EXPECT_EQ(Child<QLabel>(frmCfgChargeList, "lblSortBy")->text(), "Charge Description");
    EXPECT_EQ(frmCfgChargeList->SortField(), "FSDESC");
    const TDBGridModel* model = Child<TDBGrid>(frmCfgChargeList, "wwDBGridCharge")->GridModel();
    for (int row = 0; row < 5; ++row)
        for (int column : {0, 8}) {
            const QVariant colour = model->data(model->index(row, column), Qt::ForegroundRole);
            const bool red = colour.isValid() && colour.value<QColor>() == QColor(255, 0, 0);
            EXPECT_EQ(red, row == 1 || row == 3) << row;
        }
    Child<QAction>(frmCfgChargeList, "mmoShowInactive")->trigger();
    EXPECT_EQ(Column(Charges(), "FSN"), (QStringList{"316.193", "790.01", "843.02"}));
}

TEST_P(CfgChargeList, ViewingReturnsToTheSameChargeAfterTheRefresh) {
    ShowList();
    Charges()->Locate("FSN", "790.01");
    TDialogScript script;
    // While the charge is viewed, another workstation adds a charge before it and renames it.
    script.OnShowModal([this](QDialog& AWindow) {
        Connection().ExecSQL("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, JUV, INACTIVE) VALUES ('K6', '500.01', 'N', FALSE);"
                             "UPDATE FSS_AFIS SET FSDESC = 'CARRYING A CONCEALED WEAPON' WHERE UNIQUEKEY = 'K3'");
        CloseEditWindow(AWindow);
    });
    QTest::keyClick(Child<TDBGrid>(frmCfgChargeList, "wwDBGridCharge"), Qt::Key_Return);
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(Column(Charges(), "FSN"), (QStringList{"316.193", "500.01", "790.01", "843.02"}));
    EXPECT_EQ(Current("FSN"), "790.01");
    EXPECT_EQ(Current("FSDESC"), "CARRYING A CONCEALED WEAPON");
}

TEST_P(CfgChargeList, SpaceMovesIntoTheSearchBoxAndEscPressesExit) {
    ShowList();
    frmCfgChargeList->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCfgChargeList));
    auto* grid = Child<TDBGrid>(frmCfgChargeList, "wwDBGridCharge");
    auto* find = Child<QLineEdit>(frmCfgChargeList, "txtFind");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(find->hasFocus());
    QTest::keyClick(find, Qt::Key_Space);
    EXPECT_EQ(find->text(), " ");

    // Esc in the search box reaches the window, Esc in the grid the grid's own handler: both press Exit.
    TDialogScript script;
    // Three Esc presses, one in the search box and two in the grid, each ask to exit. The answers
    // No, No, Yes leave the window open until the last one.
    script.Answer(mrNo).Answer(mrNo).Answer(mrYes);
    QTest::keyClick(find, Qt::Key_Escape);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(frmCfgChargeList->isVisible());
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(frmCfgChargeList->isVisible());
    EXPECT_EQ(script.Texts(), QStringList(3, "Are you sure you want to exit?"));
}

TEST_P(CfgChargeList, ClosingAsksAndClosesOnlyOnYes) {
    ShowList();
    TDialogScript script;
    script.Answer(mrNo).Answer(mrYes);
    // close() returns false when the answer is No, and the window stays.
    EXPECT_FALSE(frmCfgChargeList->close());
    EXPECT_TRUE(frmCfgChargeList->isVisible());
    EXPECT_TRUE(frmCfgChargeList->close());
    EXPECT_FALSE(frmCfgChargeList->isVisible());
    EXPECT_EQ(script.Texts(), (QStringList{"Are you sure you want to exit?", "Are you sure you want to exit?"}));
    EXPECT_EQ(script.Messages()[0].Type, mtConfirmation);
    EXPECT_EQ(script.Messages()[0].Buttons, mbYes | mbNo);
}

TEST_P(CfgChargeList, EachColumnHoldsItsCharactersAndItsTitleAndTheDescriptionTakesTheExtraWidth) {
    ShowList();
    auto* grid = Child<TDBGrid>(frmCfgChargeList, "wwDBGridCharge");
    // Texts of as many characters as each column is given, written as charges are.
    const struct {
        const char* Title;
        const char* Text;
    } columns[] = {
        {"Charge #", "316.1935.0001.AB"}, {"AON", "5499"}, {"Reference", "316.1935.0"}, {"ACL", "F1N"},
        {"ACD", "123"}, {"Juv.", "NJN"}, {"Violation Code", "CTRF-NTRF-M"}, {"Charge", "LEAVING SCENE OF CRASH W"},
        {"Description", "OPERATING A MOTOR VEHICLE WHILE LICENSE SUSPENDED OR REVOKED, THIRD OR"},
        {"Bond Amount", "1234567.89"},
    };
    const int padding = grid->CellMargin();
    const QFontMetrics header = grid->horizontalHeader()->fontMetrics();
    const int headerMargin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
    ASSERT_EQ(grid->model()->columnCount(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(columns[i].Title);
        EXPECT_EQ(grid->model()->headerData(i, Qt::Horizontal).toString(), columns[i].Title);
        EXPECT_GE(grid->columnWidth(i), grid->fontMetrics().horizontalAdvance(columns[i].Text) + padding);
        EXPECT_GE(grid->columnWidth(i), header.horizontalAdvance(columns[i].Title) + headerMargin);
    }

    const auto widths = [grid] {
        QList<int> all;
        for (int i = 0; i < 10; ++i)
            all << grid->columnWidth(i);
        return all;
    };
    const QList<int> narrow = widths();
    frmCfgChargeList->resize(2400, 600);
    QCoreApplication::processEvents();
    const QList<int> wide = widths();
    // When the window grows to 2400 wide, only the Description column (index 8) widens, and the
    // ten widths add up to exactly the viewport's width.
    EXPECT_EQ(wide.mid(0, 8), narrow.mid(0, 8));
    EXPECT_EQ(wide[9], narrow[9]);
    EXPECT_GT(wide[8], narrow[8]);
    EXPECT_EQ(std::accumulate(wide.begin(), wide.end(), 0), grid->viewport()->width());
}

TEST_P(CfgChargeList, ChoosingASortKeepsTheWindowsSizeAndShowsTheWholeSortCaption) {
    ShowList();
    frmCfgChargeList->resize(800, 600);
    QCoreApplication::processEvents();
    auto* sortBy = Child<QLabel>(frmCfgChargeList, "lblSortBy");
    // Changing the sort keeps the window at 800 by 600, and the sort label stays wide enough for
    // its whole caption.
    for (const char* item : {"Description1", "ViolationCode1", "AON1", "miCharge", "Charge1"}) {
        SCOPED_TRACE(item);
        Child<QAction>(frmCfgChargeList, item)->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(frmCfgChargeList->size(), QSize(800, 600));
        EXPECT_GE(sortBy->width(), sortBy->fontMetrics().horizontalAdvance(sortBy->text()));
    }
    for (const char* name : {"Panel0", "Panel1", "Panel3"}) {
        auto* panel = Child<QLabel>(frmCfgChargeList, name);
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text())) << name;
    }
}

TEST_P(CfgChargeList, ShowingOrHidingInactiveStatutesKeepsTheCurrentCharge) {
    ShowList();
    // Toggling inactive charges keeps the current charge while it stays listed. For 812.014, which
    // is inactive, hiding inactive charges falls back to the first row, 316.193.
    Charges()->Locate("FSN", "843.02");
    auto* showInactive = Child<QAction>(frmCfgChargeList, "mmoShowInactive");
    showInactive->trigger();
    EXPECT_EQ(Charges()->RecordCount(), 5);
    EXPECT_EQ(Current("FSN"), "843.02");
    Charges()->Locate("FSN", "790.01");
    showInactive->trigger();
    EXPECT_EQ(Charges()->RecordCount(), 3);
    EXPECT_EQ(Current("FSN"), "790.01");
    // An inactive charge is no longer listed: the list starts at its top.
    showInactive->trigger();
    Charges()->Locate("FSN", "812.014");
    showInactive->trigger();
    EXPECT_EQ(Current("FSN"), "316.193");
}

TEST_P(CfgChargeList, ARightClickInTheSearchBoxOffersTheSortMenu) {
    ShowList();
    auto* find = Child<QLineEdit>(frmCfgChargeList, "txtFind");
    auto* menu = Child<QMenu>(frmCfgChargeList, "PopupMenu1");
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), find->mapToGlobal(QPoint(5, 5)));
    // A context-menu event in the search box shows PopupMenu1; the test hides the menu again so it
    // does not stay open.
    QApplication::sendEvent(find, &click);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

// The middle of a window on the screen.
QPoint Middle(const QWidget* AWindow) {
    // The frame geometry includes the window's borders, so two windows can be compared by where
    // they actually sit on screen.
    return AWindow->frameGeometry().center();
}

TEST_P(CfgChargeList, MessagesAndDialogsOpenOverTheListWindow) {
    ShowList();
    frmCfgChargeList->setGeometry(40, 60, 800, 600);
    frmCfgChargeList->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCfgChargeList));
    // A real message box, answered once it is up.
    QPoint boxMiddle;
    QWidget* boxParent = nullptr;
    // A real QMessageBox is used here, not a scripted one. Its parent must be the list window, and
    // its middle must lie within 4 pixels (Manhattan distance) of the list's middle.
    WhenModalOpens([&](QWidget& AModal) {
        auto* box = qobject_cast<QMessageBox*>(&AModal);
        ASSERT_NE(box, nullptr);
        boxMiddle = Middle(box);
        boxParent = box->parentWidget();
        box->button(QMessageBox::No)->click();
    });
    Child<QPushButton>(frmCfgChargeList, "btnDelete")->click();
    EXPECT_EQ(boxParent, frmCfgChargeList);
    EXPECT_LE((boxMiddle - Middle(frmCfgChargeList)).manhattanLength(), 4);
    EXPECT_EQ(Charges()->RecordCount(), 3);

    // The desktop gives the window back its focus once the box is gone.
    frmCfgChargeList->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCfgChargeList));
    TDialogScript script;
    QPoint dialogMiddle;
    script.OnShowModal([&](QDialog& ADialog) {
        dialogMiddle = Middle(&ADialog);
        ADialog.reject();
    });
    // The bond amount dialog must also open centred over the list.
    Child<QAction>(frmCfgChargeList, "miChangeBondAmount")->trigger();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_LE((dialogMiddle - Middle(frmCfgChargeList)).manhattanLength(), 4);
}

INSTANTIATE_ENGINE_TESTS(CfgChargeList);

} // namespace
