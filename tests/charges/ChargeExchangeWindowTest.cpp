/*
 * Drives the charge list window's import and export menu items through scripted dialogs and checks
 * what the user sees and what reaches the database. Each test shows the list, writes a CSV into a
 * temporary folder, and queues answers in a TDialogScript: first for the file dialog, then for the
 * preview. It then triggers the menu item, and the queued handlers answer the modal dialogs in the
 * order they open. Database digests taken before, during and after a preview show that only a
 * confirmed import writes. Every test runs once for each engine the fixture is instantiated with.
 */
#include "ChargeWindowsFixture.h"

#include "charges/fmImportCharges.h"
#include "charges/utChargeExchangeActions.h"
#include "platform/ui/Dialogs.h"
#include "support/FaultyImportFile.h"
#include "support/FileMode.h"
#include "support/TableDigest.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The DUI's amount changes, a new charge comes, the weapon charge stays.
const QByteArray kImport =
    "FSN,ACL,ACD,BONDAMT,UcrCodes,FSDESC\r\n"
    "316.193,M,F,750,,DRIVING UNDER THE INFLUENCE\r\n"
    "999.1,F,1,100,15,NEW CHARGE\r\n"
    "790.01,F,T,250,15,CARRYING A WEAPON\r\n";

class ChargeExchangeWindow : public ChargeWindowsTest {
protected:
    // Looks an action up by object name among the list window's children, so the tests reach the
    // menu items without opening any menu.
    QAction* Item(const char* AName) const {
        return frmCfgChargeList->findChild<QAction*>(QLatin1String(AName));
    }

    // Answers the file dialog with AFile.
    static void ChooseFile(TDialogScript& AScript, const QString& AFile) {
        // The handler is queued on the script and answers whichever modal dialog opens next; the
        // cast throws std::bad_cast if that dialog is not a file dialog.
        AScript.OnShowModal([AFile](QDialog& ADialog) {
            auto& dialog = dynamic_cast<QFileDialog&>(ADialog);
            dialog.selectFile(AFile);
            ADialog.accept();
        });
    }

    // Presses Cancel in the progress window as soon as events are next handled.
    static void CancelProgressSoon() {
        // A zero-delay timer is armed before the reading starts and fires only when control next
        // returns to the event loop. It searches every top-level window because the test holds no
        // pointer to the progress dialog.
        QTimer::singleShot(0, [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(window))
                    progress->cancel();
        });
    }

    // Flattens each top-level row of the plan into one string, cells joined by '|', so a whole
    // plan compares as one list; child rows are not read. The changed DUI line, for example, comes
    // out as "2|Change|316.193|M|F|", its last cell, the reason, being empty.
    static QStringList TopRows(const TfrmImportCharges& APreview) {
        QStringList rows;
        const QAbstractItemModel* model = Child<QTreeView>(&APreview, "tvPlan")->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells.append(model->index(i, c).data().toString());
            rows.append(cells.join(u'|'));
        }
        return rows;
    }

    // Temporary folder that the tests write their CSV files into and export into.
    TestDir FFiles;
};

TEST_P(ChargeExchangeWindow, ImportShowsThePlanAndWritesOnlyOnceConfirmed) {
    ShowList();
    const QString file = FFiles.write(QStringLiteral("charges.csv"), kImport);
    // Digest of the tables before any import, compared inside the preview, after the cancelled run
    // and never after the confirmed one.
    const QMap<QString, QString> before = DatabaseDigest(Connection());
    {
        TDialogScript script;
        ChooseFile(script, file);
        script.OnShowModal([&](QDialog& ADialog) {
            auto& preview = dynamic_cast<TfrmImportCharges&>(ADialog);
            EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("lblSummary"))->text(),
                      QStringLiteral("1 new, 1 to change, 1 unchanged, 0 skipped, 0 rejected"));
            EXPECT_EQ(TopRows(preview), (QStringList{"2|Change|316.193|M|F|", "3|New|999.1|F|1|"}));
            EXPECT_TRUE(preview.findChild<QPushButton*>(QStringLiteral("btnImport"))->isEnabled());
            // Nothing is written while the preview shows.
            EXPECT_EQ(DatabaseDigest(Connection()), before);
            ADialog.reject();
        });
        Item("miImportCharges")->trigger();
        // No queued answer is left over, so both the file dialog and the preview really opened.
        EXPECT_EQ(script.Pending(), 0);
    }
    EXPECT_EQ(DatabaseDigest(Connection()), before);
    {
        TDialogScript script;
        ChooseFile(script, file);
        script.OnShowModal([](QDialog& ADialog) {
            ADialog.findChild<QPushButton*>(QStringLiteral("btnImport"))->click();
        });
        Item("miImportCharges")->trigger();
        // The only message is the closing report, which counts the new and changed charges but not
        // the unchanged one.
        EXPECT_EQ(script.Texts(), QStringList{"1 new and 1 changed charges were imported."});
    }
    // K1 is the stored DUI charge, whose bond amount must now be the file's 750.
    EXPECT_EQ(Stored(QStringLiteral("SELECT BONDAMT FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'")).toDouble(), 750.0);
    EXPECT_TRUE(Charges()->Locate(QStringLiteral("FSN"), QStringLiteral("999.1")));
    EXPECT_EQ(Current("FSDESC"), QStringLiteral("NEW CHARGE"));
}

TEST_P(ChargeExchangeWindow, RejectedLinesLeaveNothingToImport) {
    ShowList();
    const QString file =
        FFiles.write(QStringLiteral("bad.csv"), kImport + "1.1,F,1,12.345,09,BAD\r\n");
    TDialogScript script;
    ChooseFile(script, file);
    script.OnShowModal([](QDialog& ADialog) {
        auto& preview = dynamic_cast<TfrmImportCharges&>(ADialog);
        // Rejected rows are listed first, so first() is the bad line, and both of its faults
        // appear in one reason.
        EXPECT_EQ(TopRows(preview).first(),
                  QStringLiteral("5|Rejected|1.1|F|1|BONDAMT \"12.345\" is not a number: At most two decimals. Unknown UCR "
                                 "code \"09\" for the agency's state FL."));
        // A single rejected line disables Import for the whole file.
        EXPECT_FALSE(preview.findChild<QPushButton*>(QStringLiteral("btnImport"))->isEnabled());
        ADialog.reject();
    });
    Item("miImportCharges")->trigger();
    EXPECT_EQ(script.Pending(), 0);
}

// One preview shows every faulty line with its number, what could be read of
// its charge and its whole reason, and the charges of the other lines.
TEST_P(ChargeExchangeWindow, ThePreviewShowsEveryFaultyLineAtOnce) {
    ShowList();
    const QString file = FFiles.write(QStringLiteral("faults.csv"), FaultyImportFile);
    TDialogScript script;
    ChooseFile(script, file);
    script.OnShowModal([](QDialog& ADialog) {
        auto& preview = dynamic_cast<TfrmImportCharges&>(ADialog);
        // The tester checks the plan model's consistency while the test reads it; Fatal mode stops
        // at the first broken rule.
        const QAbstractItemModelTester tester(Child<QTreeView>(preview, "tvPlan")->model(),
                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(TopRows(preview),
                  (QStringList{"3|Rejected|3.2|F|1|The byte 0xE9 at column 12 of this line is not UTF-8.",
                               "4|Rejected|3.3|F||This line has 2 fields; the header has 5.",
                               "6|Rejected|3.5|F|1|Unknown UCR code \"99\" for the agency's state FL.",
                               "7|Rejected|3.6|F|1|A quoted field opened on this line is never closed.",
                               "2|New|3.1|F|1|", "5|New|3.4|F|1|", "8|New|3.7|F|1|"}));
        EXPECT_EQ(Child<QLabel>(preview, "lblSummary")->text(),
                  QStringLiteral("3 new, 0 to change, 0 unchanged, 0 skipped, 4 rejected"));
        EXPECT_FALSE(Child<QPushButton>(preview, "btnImport")->isEnabled());
        ADialog.reject();
    });
    Item("miImportCharges")->trigger();
    EXPECT_EQ(script.Pending(), 0);
}

// Cancelling the reading of the file opens no preview; cancelling it again for
// the other choice keeps the choice and the plan shown.
TEST_P(ChargeExchangeWindow, CancellingTheReadingKeepsWhatWasShown) {
    ShowList();
    const QString file = FFiles.write(QStringLiteral("charges.csv"), kImport);
    {
        TDialogScript script;
        ChooseFile(script, file);
        // Armed before the call, this cancel hits the reading of the chosen file. The call returns
        // false, and neither a preview nor a message appears.
        CancelProgressSoon();
        EXPECT_FALSE(ImportChargesFromChosenFile(frmCfgChargeList));
        EXPECT_EQ(script.Pending(), 0);
        EXPECT_EQ(script.Texts(), QStringList());
    }
    TDialogScript script;
    ChooseFile(script, file);
    script.OnShowModal([](QDialog& ADialog) {
        auto& preview = dynamic_cast<TfrmImportCharges&>(ADialog);
        auto* update = Child<QCheckBox>(preview, "chkUpdateExisting");
        // Armed inside the preview, this cancel hits the re-reading that the next uncheck starts.
        // The box therefore springs back to checked and the plan stays as shown.
        CancelProgressSoon();
        update->setChecked(false);
        EXPECT_TRUE(update->isChecked());
        EXPECT_EQ(preview.OnExisting(), TOnExisting::Update);
        EXPECT_EQ(TopRows(preview), (QStringList{"2|Change|316.193|M|F|", "3|New|999.1|F|1|"}));
        // This uncheck runs without a cancel, so the plan is rebuilt with existing charges
        // skipped; the reason counts the values that differ.
        update->setChecked(false);
        EXPECT_EQ(TopRows(preview), (QStringList{"2|Skip|316.193|M|F|exists; 1 values differ", "3|New|999.1|F|1|"}));
        ADialog.reject();
    });
    Item("miImportCharges")->trigger();
    EXPECT_EQ(script.Pending(), 0);
}

// A huge field is told by its length; the preview lays out only the rows it shows.
TEST_P(ChargeExchangeWindow, AHugeFieldIsRejectedWithAShortReason) {
    ShowList();
    // A field of 200 million digits makes a file of about 200 MB. The expected reason states only
    // its length against the limit of 20, never the field itself.
    const QString file = FFiles.write(QStringLiteral("huge.csv"), "FSN,ACL,ACD,BONDAMT\r\n1.1,F,1," +
                                                                     QByteArray(200'000'000, '7') + "\r\n");
    TDialogScript script;
    ChooseFile(script, file);
    script.OnShowModal([](QDialog& ADialog) {
        auto& preview = dynamic_cast<TfrmImportCharges&>(ADialog);
        EXPECT_EQ(TopRows(preview),
                  QStringList{"2|Rejected|1.1|F|1|BONDAMT is 200000000 characters long; it holds at most 20."});
        EXPECT_FALSE(Child<QPushButton>(preview, "btnImport")->isEnabled());
        ADialog.reject();
    });
    Item("miImportCharges")->trigger();
    EXPECT_EQ(script.Pending(), 0);
}

// The file, of charges, is readable by its owner and group only whatever the umask.
TEST_P(ChargeExchangeWindow, ExportWritesTheChosenFile) {
    ShowList();
    // Each mask in TestUmasks is set for one export, and the file must come out with mode 0640
    // every time.
    for (const mode_t mask : TestUmasks) {
        SCOPED_TRACE(mask);
        const TUmask umask(mask);
        // A separate file per mask, so the mode of an earlier export cannot carry over.
        const QString file = FFiles.file(QStringLiteral("out-%1.csv").arg(mask));
        TDialogScript script;
        ChooseFile(script, file);
        Item("miExportCharges")->trigger();
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("5 charges were exported to \"%1\".").arg(file)});
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Six line ends: the header plus the five charges that the message reports.
        EXPECT_EQ(written.readAll().count("\r\n"), 6);
        EXPECT_EQ(ModeOf(file), 0640u);
    }
}

// The import is offered with adding and editing charges.
TEST_P(ChargeExchangeWindow, ImportFollowsTheRightToAddAndEdit) {
    ShowList();
    auto* add = Child<QPushButton>(frmCfgChargeList, "btnAdd");
    // The action's first associated object is taken as its menu. Emitting aboutToShow by hand
    // makes the window recompute which items are enabled without opening the menu.
    QMenu* menu = qobject_cast<QMenu*>(Item("miImportCharges")->associatedObjects().first());
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    EXPECT_TRUE(Item("miImportCharges")->isEnabled());
    // Disabling Add takes away the right to add; import follows it, while export stays enabled.
    add->setEnabled(false);
    emit menu->aboutToShow();
    EXPECT_FALSE(Item("miImportCharges")->isEnabled());
    EXPECT_TRUE(Item("miExportCharges")->isEnabled());
}

// Pictures of the preview for looking at its layout: run with
// --gtest_also_run_disabled_tests and the folder in CHARGECFG_SCREENSHOTS.
TEST_P(ChargeExchangeWindow, DISABLED_SavesTheImportPreview) {
    const QString folder = qEnvironmentVariable("CHARGECFG_SCREENSHOTS");
    // Fails at once when the folder is not set, rather than saving the pictures nowhere.
    ASSERT_FALSE(folder.isEmpty());
    ShowList();
    for (const auto& [name, data] : {std::pair{"import-preview", kImport},
                                     std::pair{"import-preview-rejected",
                                               kImport + "1.1,F,1,12.345,09,BAD\r\n\"1.2\",FF,1,,,X\r\n"},
                                     std::pair{"import-preview-faults", FaultyImportFile}}) {
        const QString file = FFiles.write(QLatin1String(name) + QStringLiteral(".csv"), data);
        TDialogScript script;
        ChooseFile(script, file);
        // The init-capture copies name because structured bindings could not be captured by a
        // lambda before C++20.
        script.OnShowModal([&, name = name](QDialog& ADialog) {
            ADialog.show();
            // The short wait lets the shown dialog lay itself out and paint before it is grabbed.
            QTest::qWait(200);
            EXPECT_TRUE(ADialog.grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png"))));
            ADialog.reject();
        });
        Item("miImportCharges")->trigger();
    }
}

INSTANTIATE_ENGINE_TESTS(ChargeExchangeWindow);

}  // namespace
