/*
 * Tests the charge edit window on each database engine. The fixture opens the charge list, makes
 * one charge current by its FSN and shows the edit window modelessly. Each test then types into
 * controls or clicks buttons and checks three things: the state of the Charges data set, the rows
 * the window's tables hold, and what the database stores, read back through Stored. Modal dialogs
 * are answered by a TDialogScript, whose OnShowModal handlers are used one per dialog in the order
 * they were added; PickCode builds the handler used for the code lookup. CfgChargeEditOnServer
 * ends the window's server session during an edit and runs on PostgreSQL only. CfgChargeEditHeldUp
 * holds a save up with the database, and its TearDown releases that hold before the base tear-down
 * runs.
 */
#include "ChargeWindowsFixture.h"

#include "config/VhConfigInfo.h"
#include "db/VhMSAccess.h"
#include "db/VhSQLDatabase.h"
#include "platform/dac/MSConnection.h"
#include "platform/os/OsServices.h"
#include "platform/spell/SpellChecker.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LookupDialog.h"
#include "support/ModalGuard.h"
#include "support/StalledBackend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Fixture for every edit-window test; the two derived fixtures below reuse its ShowEdit, Button,
// Edit and PickCode.
class CfgChargeEdit : public ChargeWindowsTest {
protected:
    // Shows the edit window on a charge of the list, modelessly, as the list would modally.
    void ShowEdit(const char* AFsn) {
        // ShowList comes first so that Locate can move the current row of Charges; the edit window
        // then shows whichever row is current, as the window title in
        // ShowingReadsTheChargeAndItsCodes confirms.
        ShowList();
        Charges()->Locate("FSN", AFsn);
        frmCfgChargeEdit->show();
    }

    // Both look up a control of the edit window by its object name.
    QPushButton* Button(const char* AName) { return Child<QPushButton>(frmCfgChargeEdit, AName); }
    TDBEdit* Edit(const char* AName) { return Child<TDBEdit>(frmCfgChargeEdit, AName); }

    // The rows the code lookup offered, and picks the one whose text begins with APick (none: cancels).
    QStringList Offered;
    // The handler stores the lookup's "Code Description" column in Offered before it accepts or
    // cancels, so a test can check what was offered even when nothing is picked. With APick "08",
    // the text typed into the search box makes the lookup choose "08 - OTHER ASSAULTS".
    std::function<void(QDialog&)> PickCode(const QString& APick) {
        return [this, APick](QDialog& ADialog) {
            auto& lookup = dynamic_cast<TLookupDialog&>(ADialog);
            EXPECT_EQ(lookup.windowTitle(), "Lookup");
            TCustomDADataSet* codes = lookup.Grid()->GridModel()->DataSet();
            Offered = Column(codes, "Code Description");
            if (APick.isEmpty()) {
                lookup.reject();
                return;
            }
            QTest::keyClicks(lookup.SearchBox(), APick);
            lookup.accept();
        };
    }
};

// In the seeded data, charge 790.01 has exactly one UCR code (15) and one category (WEAPONS).
// Without NIBRS, the UCR page is the one shown.
TEST_P(CfgChargeEdit, ShowingReadsTheChargeAndItsCodes) {
    ShowEdit("790.01");
    EXPECT_EQ(frmCfgChargeEdit->windowTitle(), "Edit Charge # 790.01");
    EXPECT_EQ(Column(dtmCharges->tblFssUcrXref, "UcrCode"), QStringList{"15"});
    EXPECT_EQ(Column(dtmCharges->tblFSS_Category, "ChoiceDescription"), QStringList{"WEAPONS"});
    EXPECT_EQ(Edit("dbedDescription")->text(), "CARRYING A WEAPON");
    auto* pages = Child<QStackedWidget>(frmCfgChargeEdit, "pgcCodes");
    EXPECT_EQ(pages->currentWidget()->objectName(), "tsUCR");
    EXPECT_TRUE(Button("btnSpellCheck")->isEnabled());
}

TEST_P(CfgChargeEdit, AnAgencyWithNibrsSeesTheNibrsPage) {
    // UseNIBRS is set before ShowEdit, so the window already sees it when it is shown and chooses
    // its page.
    Connection().ExecSQL("UPDATE CFGAGNCY SET UseNIBRS = TRUE");
    ShowEdit("790.01");
    EXPECT_EQ(Child<QStackedWidget>(frmCfgChargeEdit, "pgcCodes")->currentWidget()->objectName(), "tsNIBRS");
}

TEST_P(CfgChargeEdit, EditingHoldsTheRecordLockUntilClosingPostsTheRow) {
    ShowEdit("790.01");
    QPushButton* save = Button("btnSaveSoFar");
    // Save So Far starts disabled because nothing has been edited yet.
    EXPECT_FALSE(save->isEnabled());
    // Focus arrives through the event queue; let it settle before placing the cursor.
    Edit("dbedDescription")->setFocus();
    QCoreApplication::processEvents();
    // end(false) moves the cursor to the end without selecting text, so the typed key is appended.
    // The control stores the lower-case "x" as a capital, so the text becomes "CARRYING A
    // WEAPONX".
    Edit("dbedDescription")->end(false);
    QTest::keyClicks(Edit("dbedDescription"), "x");
    EXPECT_EQ(Charges()->State(), dsEdit);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(Edit("dbedDescription")->text(), "CARRYING A WEAPONX");

    // A second connection stands in for another workstation. Its Edit must fail with
    // EVhDBLockError while this window holds the row in edit.
    TMSConnection other;
    other.SetConnectString(Database().ConnectString());
    TVhMSQuery second;
    second.SetConnection(&other);
    second.SetSQL("SELECT * FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'");
    second.Open();
    EXPECT_THROW(second.Edit(), EVhDBLockError);

    // Esc closes with Cancel and still posts.
    QTest::keyClick(frmCfgChargeEdit, Qt::Key_Escape);
    EXPECT_FALSE(frmCfgChargeEdit->isVisible());
    EXPECT_EQ(frmCfgChargeEdit->result(), QDialog::Rejected);
    EXPECT_EQ(Stored("SELECT FSDESC FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toString(), "CARRYING A WEAPONX");
    // Once closing has posted the row, the lock is free, so the second connection can now edit;
    // Cancel leaves the stored text as it is.
    second.Edit();
    second.Cancel();
}

// Clicking dbcbJuv puts the row of K1 into edit. The click leaves JUV stored as "N", so this
// charge starts checked.
TEST_P(CfgChargeEdit, SaveSoFarPostsAndIsEnabledOnlyWhileEditing) {
    ShowEdit("316.193");
    QPushButton* save = Button("btnSaveSoFar");
    Child<TDBCheckBox>(frmCfgChargeEdit, "dbcbJuv")->click();
    EXPECT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(Charges()->State(), dsBrowse);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(Stored("SELECT JUV FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'").toString(), "N");
    frmCfgChargeEdit->accept();
}

TEST_P(CfgChargeEdit, SpellCheckCorrectsTheTemplateInTheRowAndClosingPostsIt) {
    Connection().ExecSQL("UPDATE FSS_AFIS SET CHARGE_TEMPLATE_ARREST = 'The defendent did carry a wepon.' "
                         "WHERE UNIQUEKEY = 'K3'");
    ShowEdit("790.01");
    auto* memo = Child<TDBMemo>(frmCfgChargeEdit, "dbmChargeTemplateArrest");
    QStringList underlined;
    // Collects the words of the memo's first block that carry a wave underline, i.e. the words the
    // spell checker marked when the window was shown.
    for (const QTextLayout::FormatRange& range : memo->document()->firstBlock().layout()->formats())
        if (range.format.underlineStyle() == QTextCharFormat::WaveUnderline)
            underlined << memo->toPlainText().mid(range.start, range.length);
    EXPECT_EQ(underlined, (QStringList{"defendent", "wepon"}));
    // Marking misspelt words does not start an edit; the row is still in browse.
    EXPECT_EQ(Charges()->State(), dsBrowse);

    TDialogScript script;
    // For each misspelt word, in the order they are found, the handler fills the correction box
    // and clicks Change.
    script.OnShowModal([](QDialog& ADialog) {
        for (const char* correction : {"defendant", "weapon"}) {
            ADialog.findChild<QLineEdit*>(QStringLiteral("edChangeTo"))->setText(QLatin1String(correction));
            ADialog.findChild<QPushButton*>(QStringLiteral("btnChange"))->click();
        }
    });
    Button("btnSpellCheck")->click();
    // The only message is the completion notice. The spell check has put the row into edit with
    // the corrected text, which is not posted yet.
    EXPECT_EQ(script.Texts(), QStringList{"The spelling check is complete."});
    EXPECT_EQ(Charges()->State(), dsEdit);
    EXPECT_EQ(Charges()->FieldByName("CHARGE_TEMPLATE_ARREST")->AsString(), "The defendant did carry a weapon.");

    // Close posts the corrected template.
    Button("bbClose")->click();
    EXPECT_EQ(Stored("SELECT CHARGE_TEMPLATE_ARREST FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toString(),
              "The defendant did carry a weapon.");
    // The user's spelling files live beside the site configuration file.
    const QDir site = QFileInfo(dtmCharges->VhConfigInfo->VarnholtIni()).absoluteDir();
    EXPECT_TRUE(site.exists("spell.cfg"));
    // They belong to the logged-in user.
    EXPECT_TRUE(site.exists("clerk_sp.adl"));
}

TEST_P(CfgChargeEdit, SpellingSuggestionsOfferAWordTheAgencysChargeTextsUseFirst) {
    // Without the agency's texts the dictionary's nearest word would be "dangers".
    Connection().ExecSQL("UPDATE FSS_AFIS SET FSDESC = 'CARRYING A DANGEROUS WEAPON' WHERE UNIQUEKEY = 'K1';"
                         "UPDATE FSS_AFIS SET CHARGE_TEMPLATE_ARREST = 'He was dangerus.' WHERE UNIQUEKEY = 'K3'");
    ShowEdit("790.01");
    QString first;
    TDialogScript script;
    script.OnShowModal([&](QDialog& ADialog) {
        first = ADialog.findChild<QListWidget*>(QStringLiteral("lbSuggestions"))->item(0)->text();
        ADialog.findChild<QPushButton*>(QStringLiteral("btnChange"))->click();
    });
    Button("btnSpellCheck")->click();
    EXPECT_EQ(first, "dangerous");
    EXPECT_EQ(Charges()->FieldByName("CHARGE_TEMPLATE_ARREST")->AsString(), "He was dangerous.");
    frmCfgChargeEdit->accept();
}

// Here the other connection holds the edit lock on K3 before the spell check starts. The check
// then reports one mtError naming the lock, leaves the row in browse and does not touch the memo.
TEST_P(CfgChargeEdit, SpellCheckOfAChargeLockedElsewhereShowsTheLockAndNoDialog) {
    Connection().ExecSQL("UPDATE FSS_AFIS SET CHARGE_TEMPLATE_ARREST = 'Teh end' WHERE UNIQUEKEY = 'K3'");
    ShowEdit("790.01");
    TMSConnection other;
    other.SetConnectString(Database().ConnectString());
    TVhMSQuery second;
    second.SetConnection(&other);
    second.SetSQL("SELECT * FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'");
    second.Open();
    second.Edit();

    TDialogScript script;
    Button("btnSpellCheck")->click();
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Type, mtError);
    EXPECT_TRUE(script.Texts()[0].contains("The record is already being edited.")) << script.Texts()[0].toStdString();
    EXPECT_EQ(Charges()->State(), dsBrowse);
    EXPECT_EQ(Child<TDBMemo>(frmCfgChargeEdit, "dbmChargeTemplateArrest")->toPlainText(), "Teh end");
    // Cancel frees the other connection's lock before the window closes.
    second.Cancel();
    frmCfgChargeEdit->accept();
}

// Each add button offers only the codes of the agency's state that the charge does not have yet.
// With 15 already on the charge, only 08 is left. After 08 is added, a third click finds nothing
// left to offer.
TEST_P(CfgChargeEdit, AddsOnlyCodesOfTheAgencysStateThatTheChargeLacks) {
    ShowEdit("790.01");
    TDialogScript script;
    script.OnShowModal(PickCode("08"));
    Button("bbAddUcrCode")->click();
    EXPECT_EQ(Offered, QStringList{"08 - OTHER ASSAULTS"});
    EXPECT_EQ(Column(dtmCharges->tblFssUcrXref, "UcrCode"), (QStringList{"08", "15"}));
    // The cross-reference row added for CodeID 2 gets a 22-character UNIQUEKEY, the same length
    // the list tests check for a new charge's key.
    EXPECT_EQ(Stored("SELECT LENGTH(UNIQUEKEY) FROM FssUcrNibrsXref WHERE CodeID = 2").toInt(), 22);

    script.OnShowModal(PickCode("VIO"));
    Button("bbAddCategory")->click();
    EXPECT_EQ(Offered, QStringList{"VIOLENT"});
    EXPECT_EQ(Column(dtmCharges->tblFSS_Category, "ChoiceDescription"), (QStringList{"VIOLENT", "WEAPONS"}));

    // Nothing left: the warning, and no dialog.
    Button("bbAddUcrCode")->click();
    EXPECT_EQ(script.Texts().last(), "There are no codes available to select from.\r\nPlease see your administrator "
                                     "to have your agency  \r\nconfigured correctly in the Master Configuration Utility.");
    EXPECT_EQ(script.Messages().last().Type, mtWarning);
    // No handler is left waiting, so the third click opened no lookup.
    EXPECT_EQ(script.Pending(), 0);
    frmCfgChargeEdit->accept();
}

// Charge 316.193 has no cross-reference of its own, so the count of 1 is the seeded row of 790.01.
// It stays 1 after the lookup is cancelled.
TEST_P(CfgChargeEdit, CancellingTheLookupAddsNothing) {
    ShowEdit("316.193");
    TDialogScript script;
    script.OnShowModal(PickCode(QString()));
    Button("bbAddNibrsCode")->click();
    EXPECT_EQ(Offered, QStringList{"520 - WEAPON LAW VIOLATIONS"});
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FssUcrNibrsXref").toInt(), 1);
    frmCfgChargeEdit->accept();
}

TEST_P(CfgChargeEdit, TheAgencysStateFindsItsCodesInAnyLetterCase) {
    // Written so by other programs of the suite.
    Connection().ExecSQL("UPDATE CFGAGNCY SET ORG_STATEA = 'fl'; UPDATE CfgUcrNibrsChoices SET STATE = 'Fl' "
                         "WHERE CodeID = 4");
    ShowEdit("316.193");
    TDialogScript script;
    script.OnShowModal(PickCode(QString()));
    Button("bbAddNibrsCode")->click();
    EXPECT_EQ(Offered, QStringList{"520 - WEAPON LAW VIOLATIONS"});
    script.OnShowModal(PickCode(QString()));
    Button("bbAddUcrCode")->click();
    EXPECT_EQ(Offered, (QStringList{"08 - OTHER ASSAULTS", "15 - WEAPONS"}));
    frmCfgChargeEdit->accept();
}

TEST_P(CfgChargeEdit, AnAgencyWithoutStateIsWarnedForEveryKind) {
    // An empty ORG_STATEA makes each add button show the warning instead of opening a lookup. The
    // counts of 1 show that nothing was added.
    Connection().ExecSQL("UPDATE CFGAGNCY SET ORG_STATEA = ''");
    ShowEdit("790.01");
    TDialogScript script;
    for (const char* add : {"bbAddUcrCode", "bbAddNibrsCode", "bbAddCategory"})
        Button(add)->click();
    const QString warning = "The configuration for your Agency is not complete.\r\nPlease see your administrator to "
                            "have the \"Primary Agency\"  \r\nconfigured correctly in the Master Configuration Utility.";
    EXPECT_EQ(script.Texts(), (QStringList{warning, warning, warning}));
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FssUcrNibrsXref").toInt(), 1);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FSS_Category").toInt(), 1);
    frmCfgChargeEdit->accept();
}

TEST_P(CfgChargeEdit, DeletingACodeAsksFirst) {
    ShowEdit("790.01");
    TDialogScript script;
    // Answers are used in order: No keeps code 15, and Yes deletes it together with its stored row
    // X1. The third click finds the list empty and asks nothing, so there are exactly two
    // questions.
    script.Answer(mrNo).Answer(mrYes);
    Button("bbDeleteUcrCode")->click();
    EXPECT_EQ(Column(dtmCharges->tblFssUcrXref, "UcrCode"), QStringList{"15"});
    Button("bbDeleteUcrCode")->click();
    EXPECT_TRUE(dtmCharges->tblFssUcrXref->IsEmpty());
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FssUcrNibrsXref WHERE UNIQUEKEY = 'X1'").toInt(), 0);
    // An empty list asks nothing.
    Button("bbDeleteUcrCode")->click();
    EXPECT_EQ(script.Texts(), (QStringList{"Delete this code?", "Delete this code?"}));
    frmCfgChargeEdit->accept();
}

// This test goes through the list window. Return in the grid opens the edit window modally, and
// each handler takes the next modal in turn. The first handler adds a NIBRS code, which opens the
// lookup, where the second handler picks 520, and then closes the window. The second Return opens
// the window again, and the third handler records the NIBRS page and its grid rows.
TEST_P(CfgChargeEdit, ANibrsCodeAddedWhileViewingIsStoredAndShownAtTheNextView) {
    Connection().ExecSQL("UPDATE CFGAGNCY SET UseNIBRS = TRUE");
    ShowList();
    Charges()->Locate("FSN", "316.193");
    auto* list = Child<TDBGrid>(frmCfgChargeList, "wwDBGridCharge");
    TDialogScript script;
    QString page;
    QStringList codes, descriptions;
    script
        .OnShowModal([&](QDialog&) {
            Button("bbAddNibrsCode")->click();
            Button("bbClose")->click();
        })
        .OnShowModal(PickCode("520"))
        .OnShowModal([&](QDialog&) {
            page = Child<QStackedWidget>(frmCfgChargeEdit, "pgcCodes")->currentWidget()->objectName();
            const TDBGridModel* shown = Child<TDBGrid>(frmCfgChargeEdit, "dbgrNibrsChoices")->GridModel();
            for (int row = 0; row < shown->rowCount(); ++row) {
                codes << shown->index(row, 0).data().toString();
                descriptions << shown->index(row, 1).data().toString();
            }
            Button("bbClose")->click();
        });
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(script.Pending(), 0) << script.Texts().join("|").toStdString();
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join("|").toStdString();
    EXPECT_EQ(Offered, QStringList{"520 - WEAPON LAW VIOLATIONS"});
    EXPECT_EQ(page, "tsNIBRS");
    EXPECT_EQ(codes, QStringList{"520"});
    EXPECT_EQ(descriptions, QStringList{"WEAPON LAW VIOLATIONS"});
    // The stored cross-reference joins code 520 with TypeID 2, and it is the only row for K1.
    EXPECT_EQ(Stored("SELECT C.Code || '/' || X.TypeID FROM FssUcrNibrsXref X "
                     "JOIN CfgUcrNibrsChoices C ON C.CodeID = X.CodeID "
                     "JOIN FSS_AFIS F ON F.ChargeNum = X.ChargeNum WHERE F.UNIQUEKEY = 'K1'")
                  .toString(),
              "520/2");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FssUcrNibrsXref X JOIN FSS_AFIS F ON F.ChargeNum = X.ChargeNum "
                     "WHERE F.UNIQUEKEY = 'K1'")
                  .toInt(),
              1);
    // After both views, the list still has 316.193 as its current row.
    EXPECT_EQ(Current("FSN"), "316.193");
}

TEST_P(CfgChargeEdit, ChangingOnlyTheViolationTypeLeavesSaveSoFarOffAndClosingStoresIt) {
    ShowEdit("316.193");
    frmCfgChargeEdit->activateWindow();
    // setFocus only gives a widget real focus inside the active window, so the test waits until
    // the window is active before it focuses the combo and presses Down.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCfgChargeEdit));
    auto* types = Child<TDBLookupComboBox>(frmCfgChargeEdit, "dblcViolationType");
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    // Down moves from FELONY to MISDEMEANOR, which puts the row into edit. Save So Far
    // nevertheless stays off, and VT1 stays stored until Close posts VT2.
    EXPECT_EQ(types->currentText(), "MISDEMEANOR");
    EXPECT_EQ(Charges()->State(), dsEdit);
    EXPECT_FALSE(Button("btnSaveSoFar")->isEnabled());
    EXPECT_EQ(Stored("SELECT FK_ViolationType FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'").toString(), "VT1");
    Button("bbClose")->click();
    EXPECT_FALSE(frmCfgChargeEdit->isVisible());
    EXPECT_EQ(Charges()->State(), dsBrowse);
    EXPECT_EQ(Stored("SELECT FK_ViolationType FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'").toString(), "VT2");
}

TEST_P(CfgChargeEdit, ACodeThatCannotBeDeletedStaysListedWithoutAMessage) {
    ShowEdit("790.01");
    // A short lock timeout makes the blocked delete give up quickly instead of waiting on the
    // other workstation.
    dtmCharges->dbCfg->Options()->SetDefaultLockTimeout(200);
    // Another workstation is changing the code's row.
    const std::unique_ptr<TMSConnection> other = Connect();
    other->StartTransaction();
    // This UPDATE changes nothing, but inside the open transaction it holds X1's row lock.
    other->ExecSQL("UPDATE FssUcrNibrsXref SET CodeID = CodeID WHERE UNIQUEKEY = 'X1'");
    TDialogScript script;
    script.Answer(mrYes);
    Button("bbDeleteUcrCode")->click();
    EXPECT_EQ(script.Texts(), QStringList{"Delete this code?"});
    // After the failed delete, code 15 is still listed, the table is back in browse, and the only
    // text shown is the question.
    EXPECT_EQ(Column(dtmCharges->tblFssUcrXref, "UcrCode"), QStringList{"15"});
    EXPECT_EQ(dtmCharges->tblFssUcrXref->State(), dsBrowse);
    other->Rollback();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FssUcrNibrsXref WHERE UNIQUEKEY = 'X1'").toInt(), 1);

    // Once the other workstation is done, the same code goes.
    script.Answer(mrYes);
    Button("bbDeleteUcrCode")->click();
    EXPECT_TRUE(dtmCharges->tblFssUcrXref->IsEmpty());
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FssUcrNibrsXref WHERE UNIQUEKEY = 'X1'").toInt(), 0);
    frmCfgChargeEdit->accept();
}

TEST_P(CfgChargeEdit, TheViolationTypeListOffersOnlyIncludedTypesWhileFocused) {
    ShowEdit("316.193");
    frmCfgChargeEdit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCfgChargeEdit));
    auto* types = Child<TDBLookupComboBox>(frmCfgChargeEdit, "dblcViolationType");
    // While the combo is not focused, the lookup lists all three types. Focusing it narrows the
    // list to two, and moving focus to dbedAON brings the third back.
    EXPECT_EQ(types->currentText(), "FELONY");
    EXPECT_EQ(dtmCharges->qryViolationTypes->RecordCount(), 3);
    types->setFocus();
    EXPECT_EQ(dtmCharges->qryViolationTypes->RecordCount(), 2);
    Edit("dbedAON")->setFocus();
    EXPECT_EQ(dtmCharges->qryViolationTypes->RecordCount(), 3);
    frmCfgChargeEdit->accept();
}

TEST_P(CfgChargeEdit, TheDescriptionShowsItsTextAsHintOnlyWhenCutShort) {
    ShowEdit("790.01");
    TDBEdit* description = Edit("dbedDescription");
    QTest::mouseMove(description);
    // A mouse move at (5, 5) is sent straight to the edit. The hint stays empty for the text that
    // fits, and it becomes the whole 200-character text once that text no longer fits.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), description->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(description, &move);
    EXPECT_TRUE(description->toolTip().isEmpty());
    description->setText(QString(200, u'W'));
    QApplication::sendEvent(description, &move);
    EXPECT_EQ(description->toolTip(), QString(200, u'W'));
    frmCfgChargeEdit->accept();
}

TEST_P(CfgChargeEdit, StartingToEditShowsWhatAnotherWorkstationSavedInEveryControl) {
    ShowEdit("790.01");
    // Another workstation saves the charge and lets go of it while this window shows the old values.
    {
        // The other connection lives only in this block, so it is gone, and its lock released,
        // before this window starts to edit.
        const std::unique_ptr<TMSConnection> other = Connect();
        TVhMSQuery second;
        second.SetConnection(other.get());
        second.SetSQL("SELECT * FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'");
        second.Open();
        second.Edit();
        second.FieldByName("FSDESC")->SetAsString("CARRYING A CONCEALED WEAPON");
        second.FieldByName("AON")->SetAsString("521");
        second.FieldByName("FK_ViolationType")->SetAsString("VT2");
        second.FieldByName("CHARGE_TEMPLATE_ARREST")->SetAsString("New template");
        second.FieldByName("JUV")->SetAsString("J");
        second.Post();
    }
    TDBEdit* description = Edit("dbedDescription");
    EXPECT_EQ(description->text(), "CARRYING A WEAPON");
    // Gives AEdit focus, lets the focus event arrive, puts the cursor at the end and types AText.
    const auto typeAtEnd = [](TDBEdit* AEdit, const char* AText) {
        AEdit->setFocus();
        QCoreApplication::processEvents();
        AEdit->end(false);
        QTest::keyClicks(AEdit, AText);
    };
    // A key typed on the old text of a changed value does not undo the other workstation's value.
    typeAtEnd(description, "X");
    EXPECT_EQ(Charges()->State(), dsEdit);
    // The first key only starts the edit. The row is read again, so every control shows the other
    // workstation's values, the description's cursor sits at 0, and the key itself is dropped.
    // Later keys append as usual.
    EXPECT_EQ(description->text(), "CARRYING A CONCEALED WEAPON");
    EXPECT_EQ(description->cursorPosition(), 0);
    EXPECT_EQ(Edit("dbedAON")->text(), "521");
    EXPECT_EQ(Child<TDBLookupComboBox>(frmCfgChargeEdit, "dblcViolationType")->currentText(), "MISDEMEANOR");
    EXPECT_EQ(Child<TDBMemo>(frmCfgChargeEdit, "dbmChargeTemplateArrest")->toPlainText(), "New template");
    EXPECT_TRUE(Child<TDBCheckBox>(frmCfgChargeEdit, "dbcbJuv")->isChecked());
    typeAtEnd(description, "X");
    // dbedCharge shows FCICCODEV; the appended "S" is stored as "WEAPONS".
    typeAtEnd(Edit("dbedCharge"), "S");
    EXPECT_EQ(description->text(), "CARRYING A CONCEALED WEAPONX");
    Button("bbClose")->click();
    EXPECT_EQ(Stored("SELECT FSDESC FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toString(), "CARRYING A CONCEALED WEAPONX");
    EXPECT_EQ(Stored("SELECT FCICCODEV FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toString(), "WEAPONS");
    EXPECT_EQ(Stored("SELECT AON FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toString(), "521");
}

TEST_P(CfgChargeEdit, ShowsWholeTypeNamesAndTextsFromTheirStartAndFollowsALargerWindow) {
    Connection().ExecSQL("UPDATE CfgViolationTypes SET Description = 'CRIMINAL TRAFFIC INFRACTION' WHERE UniqueKey = 'VT2';"
                         "UPDATE FSS_AFIS SET FSDESC = 'RESISTING AN OFFICER WITHOUT VIOLENCE TO HIS OR HER PERSON, "
                         "A MISDEMEANOR OF THE FIRST DEGREE' WHERE UNIQUEKEY = 'K5'");
    ShowEdit("843.02");
    QCoreApplication::processEvents();
    auto* types = Child<TDBLookupComboBox>(frmCfgChargeEdit, "dblcViolationType");
    // The long type name must fit entirely in the combo's edit field. The long description is
    // wider than its edit, yet it is shown from its start, with the cursor at 0.
    EXPECT_EQ(types->currentText(), "CRIMINAL TRAFFIC INFRACTION");
    QStyleOptionComboBox option;
    option.initFrom(types);
    const QRect text = types->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types);
    EXPECT_GE(text.width(), types->fontMetrics().horizontalAdvance(types->currentText()));
    TDBEdit* description = Edit("dbedDescription");
    EXPECT_GT(description->fontMetrics().horizontalAdvance(description->text()), description->width());
    EXPECT_EQ(description->cursorPosition(), 0);

    const auto sizes = [this] {
        return QList<int>{Edit("dbedDescription")->width(), Child<QWidget>(frmCfgChargeEdit, "dbgrJailChoices")->width(),
                          Child<QWidget>(frmCfgChargeEdit, "dbmChargeTemplateArrest")->width(),
                          Child<QWidget>(frmCfgChargeEdit, "dbmChargeTemplateArrest")->height()};
    };
    const QList<int> before = sizes();
    // After the window grows by 300 by 200, the description, the jail grid and the memo all grow,
    // and Close stays within 24 pixels of the right edge.
    frmCfgChargeEdit->resize(frmCfgChargeEdit->width() + 300, frmCfgChargeEdit->height() + 200);
    QCoreApplication::processEvents();
    const QList<int> after = sizes();
    for (int i = 0; i < before.size(); ++i)
        EXPECT_GT(after[i], before[i]) << i;
    const QWidget* close = Button("bbClose");
    EXPECT_GE(close->mapTo(frmCfgChargeEdit, QPoint(close->width(), 0)).x(), frmCfgChargeEdit->width() - 24);
    frmCfgChargeEdit->accept();
}

INSTANTIATE_ENGINE_TESTS(CfgChargeEdit);

// The window's session is ended by the server (as by a restart) while a charge
// is being edited, and another workstation takes the charge meanwhile.
class CfgChargeEditOnServer : public CfgChargeEdit {};

// The edit is started, then the window's own server session is ended. Another connection takes K3
// meanwhile, so the first Esc cannot post. It shows one message, keeps the window open in edit and
// keeps the typing. After the other connection cancels, Esc posts.
TEST_P(CfgChargeEditOnServer, ClosingAfterALostSessionNamesTheNewHolderAndKeepsTheTyping) {
    ShowEdit("790.01");
    Edit("dbedDescription")->setFocus();
    QCoreApplication::processEvents();
    Edit("dbedDescription")->end(false);
    QTest::keyClicks(Edit("dbedDescription"), "x");
    // The backend pid is read through the window's own engine, so pg_terminate_backend, waiting up
    // to 10000 ms, ends exactly that session.
    const QVariant pid = dtmCharges->dbCfg->Engine()->FirstRow("SELECT pg_backend_pid()", {}).value(0);
    ASSERT_TRUE(Stored("SELECT pg_terminate_backend(" + pid.toString() + ", 10000)").toBool());
    TMSConnection other;
    other.SetConnectString(Database().ConnectString());
    TVhMSQuery second;
    second.SetConnection(&other);
    second.SetSQL("SELECT * FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'");
    second.Open();
    second.Edit();

    {
        TDialogScript script;
        QTest::keyClick(frmCfgChargeEdit, Qt::Key_Escape);
        ASSERT_EQ(script.Messages().size(), 1);
        const QStringList lines = script.Texts()[0].split("\r\n");
        EXPECT_EQ(lines.value(2), "The record is already being edited.") << script.Texts()[0].toStdString();
        // The new holder is this run's other connection, so the message names the logon user, cut
        // to 30 characters.
        EXPECT_EQ(lines.value(3), "     User Name: " + os::LogonUserName().left(30));
    }
    EXPECT_TRUE(frmCfgChargeEdit->isVisible());
    EXPECT_EQ(Charges()->State(), dsEdit);
    EXPECT_EQ(Edit("dbedDescription")->text(), "CARRYING A WEAPONX");

    second.Cancel();
    QTest::keyClick(frmCfgChargeEdit, Qt::Key_Escape);
    EXPECT_FALSE(frmCfgChargeEdit->isVisible());
    EXPECT_EQ(Stored("SELECT FSDESC FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toString(), "CARRYING A WEAPONX");
}

// Only PostgreSQL has a server session this test can end.
INSTANTIATE_TEST_SUITE_P(Pg, CfgChargeEditOnServer, testing::Values(TestEngine::PostgreSQL), TestEngineName);

// The database holds a save up: the server process of the window's session
// stops (PostgreSQL), or another connection holds the file's write lock
// while the window's connection waits without a limit (SQLite).
class CfgChargeEditHeldUp : public CfgChargeEdit {
protected:
    // LetGo runs first, so the stopped process resumes and the holder rolls back before the base
    // tear-down runs. The DAC wait and settled hooks are cleared so they do not carry over.
    void TearDown() override {
        LetGo();
        SetDacWaitHook({});
        SetDacSettledHook({});
        CfgChargeEdit::TearDown();
    }

    // False when the server process cannot be proven the test's own; the
    // test is then skipped, or failed on CI.
    bool HoldUp() {
        // On SQLite, the lock timeout -1 makes the window's connection wait with no limit. A
        // second connection's open transaction is what holds the save.
        if (!IsPg()) {
            dtmCharges->dbCfg->Options()->SetDefaultLockTimeout(-1);
            holder_ = Connect();
            holder_->StartTransaction();
            return true;
        }
        // On PostgreSQL, the window's server process is stopped through TStalledBackend, and the
        // result reports whether the stop took effect.
        const qint64 pid = SessionProcess(*dtmCharges->dbCfg);
        if (!RequireLocalBackend(pid, dtmCharges->dbCfg->Database()))
            return false;
        stalled_.emplace(pid);
        return stalled_->Stopped();
    }

    void LetGo() {
        stalled_.reset();
        // The InTransaction check lets LetGo run twice, once in the test and again in TearDown.
        if (holder_ && holder_->InTransaction())
            holder_->Rollback();
    }

    // Filled by HoldUp on PostgreSQL only; resetting it lets the process go on.
    std::optional<TStalledBackend> stalled_;
    // Set by HoldUp on SQLite only.
    std::unique_ptr<TMSConnection> holder_;
};

TEST_P(CfgChargeEditHeldUp, SavingShowsTheWaitWindowWhoseCancelKeepsTheTyping) {
    ShowDatabaseWaits();
    ShowEdit("790.01");
    frmCfgChargeEdit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmCfgChargeEdit));
    Edit("dbedDescription")->setFocus();
    QCoreApplication::processEvents();
    Edit("dbedDescription")->end(false);
    QTest::keyClicks(Edit("dbedDescription"), "x");
    if (!HoldUp())
        return;

    // clock measures the time from the click to the wait window's appearance: the test requires at
    // least 1000 ms before it shows, and the whole save must end within 30000 ms.
    QElapsedTimer clock;
    qint64 shownAt = -1;
    QStringList texts;  // the wait window's title and text
    QPointer<QWidget> waitWindow;
    // The handler records when the wait window shows, its title and label, and checks that it
    // belongs to the edit window. It then clicks the window's first push button, its cancel.
    WhenModalShows([&](QWidget& AWindow) {
        shownAt = clock.elapsed();
        waitWindow = &AWindow;
        texts << AWindow.windowTitle() << Child<QLabel>(AWindow, "lblWaiting")->text();
        EXPECT_EQ(AWindow.parentWidget(), frmCfgChargeEdit);
        AWindow.findChild<QPushButton*>()->click();
    });
    // The stopped server process goes on once the program has given the save
    // up and closed the wait window; it then ends, as the program asked.
    QTimer letGo;
    QObject::connect(&letGo, &QTimer::timeout, [&] {
        // shownAt set and the QPointer cleared mean the wait window was shown and has since been
        // destroyed. Only then is the process let go, every 20 ms check until that holds.
        if (shownAt >= 0 && !waitWindow)
            stalled_.reset();
    });
    letGo.start(20);
    TDialogScript script;
    clock.start();
    Button("btnSaveSoFar")->click();
    letGo.stop();

    EXPECT_GE(shownAt, 1000);
    EXPECT_LT(clock.elapsed(), 30000);  // the site's command timeout
    EXPECT_EQ(texts, (QStringList{"Please Wait", "Waiting for the database\u2026"}));
    EXPECT_EQ(script.Texts(),
              QStringList{IsPg() ? "Your change was not saved. Your values are still in the window; save again.\n\n"
                                   "The wait for the database server was cancelled. The connection was dropped; "
                                   "try again: the program connects anew."
                                 : "The wait for the database was cancelled; nothing was saved."});
    EXPECT_FALSE(waitWindow);
    // Giving up the save also restores the cursor, and no override cursor is left.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(frmCfgChargeEdit->isVisible());
    EXPECT_EQ(Charges()->State(), dsEdit);
    EXPECT_EQ(Edit("dbedDescription")->text(), "CARRYING A WEAPONX");
    EXPECT_EQ(Stored("SELECT FSDESC FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toString(), "CARRYING A WEAPON");

    // With the hold released, the same Save So Far posts, and the typed text is stored.
    LetGo();
    Button("btnSaveSoFar")->click();
    EXPECT_EQ(Charges()->State(), dsBrowse);
    EXPECT_EQ(Stored("SELECT FSDESC FROM FSS_AFIS WHERE UNIQUEKEY = 'K3'").toString(), "CARRYING A WEAPONX");
}

INSTANTIATE_ENGINE_TESTS(CfgChargeEditHeldUp);

} // namespace
