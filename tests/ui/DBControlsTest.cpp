/*
 * Checks that the data-aware controls of the charge edit window show the current charge, follow
 * the list as it moves, turn typing and clicks into edits of the row, and store them on Post.
 * BoundControls binds a text box, a number box, two tick boxes, a memo and a lookup list to the
 * fixture's charges; Shown packs what they display into one line so each step is checked in one
 * comparison. The tests drive the widgets with QTest key and mouse events, then read both the data
 * set's fields and the stored row.
 */
#include "ChargeRowsFixture.h"

#include "platform/core/Errors.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/DBGridModel.h"
#include "platform/ui/Dialogs.h"

#include <QScopeGuard>
#include <QTest>
#include <QTextCursor>

namespace {

// The controls of the charge edit window that bind to the charge row.
class BoundControls : public ChargeRowsTest {
protected:
    void SetUpDatabase() override {
        ChargeRowsTest::SetUpDatabase();
        Bind(Description, "FSDESC");
        // Upper case applies to what is typed and shown; K1 shows "DRIVING UNDER THE INFLUENCE"
        // while the table still holds it in lower case.
        Description.SetCharCase(ecUpperCase);
        Bind(Bond, "BONDAMT");
        Bind(Juv, "JUV");
        // The box is ticked for "J" and unticked for "N": K1 shows ticked, K2 unticked.
        Juv.SetValueChecked(QStringLiteral("J"));
        Juv.SetValueUnchecked(QStringLiteral("N"));
        Bind(Inactive, "INACTIVE");
        Bind(Template, "CHARGE_TEMPLATE_ARREST");
        Types.SetConnection(&Connection());
        Types.SetSQL(QStringLiteral("SELECT UniqueKey, Description, Include FROM CfgViolationTypes ORDER BY SortOrder"));
        Types.Open();
        TypeSource.SetDataSet(&Types);
        // The list reads the violation types, stores UniqueKey in the charge's FK_ViolationType
        // and shows Description.
        ViolationType.SetListSource(&TypeSource);
        ViolationType.SetKeyField(QStringLiteral("UniqueKey"));
        ViolationType.SetListField(QStringLiteral("Description"));
        Bind(ViolationType, "FK_ViolationType");
    }

    template <typename TControl>
    void Bind(TControl& AControl, const char* AField) {
        AControl.SetDataSource(&Source);
        AControl.SetDataField(QLatin1String(AField));
    }

    void TypeInto(QWidget& AWidget, const QString& AText) {
        // End first, so the text is added after what the control shows rather than at the start.
        QTest::keyClick(&AWidget, Qt::Key_End);
        QTest::keyClicks(&AWidget, AText);
    }

    // What the controls show, in one line for comparing.
    QString Shown() const {
        return QStringList{Description.text(), Bond.text(), Juv.isChecked() ? "J" : "-", Inactive.isChecked() ? "I" : "-",
                           Template.toPlainText(), ViolationType.currentText()}
            .join(u'|');
    }

    TDBEdit Description;
    TDBEdit Bond;
    TDBCheckBox Juv;
    TDBCheckBox Inactive;
    TDBMemo Template;
    TMSQuery Types;
    TDataSource TypeSource;
    TDBLookupComboBox ViolationType;
};

TEST_P(BoundControls, ShowTheCurrentRowAndFollowScrolling) {
    EXPECT_EQ(Shown(), "DRIVING UNDER THE INFLUENCE|500|J|-|line one|Felony");
    // The box takes its length from the column, which holds 250 characters here.
    EXPECT_EQ(Description.maxLength(), 250);
    Charges.Next();
    // An excluded type still shows; a null bond shows an empty box.
    EXPECT_EQ(Shown(), "FLEEING||-|I||Infraction");
    Charges.Next();
    // K3 has no violation type, so the lookup shows nothing.
    EXPECT_EQ(Shown(), "CARRYING A WEAPON|250.5|-|-||");
    Charges.Last();
    EXPECT_EQ(Shown(), "RESISTING|0|-|-||Misdemeanor");
    // A disabled source empties the controls and makes them read-only; enabling it brings the row
    // back.
    Source.SetEnabled(false);
    EXPECT_EQ(Shown(), "||-|-||");
    EXPECT_TRUE(Description.isReadOnly());
    Source.SetEnabled(true);
    EXPECT_EQ(Shown(), "RESISTING|0|-|-||Misdemeanor");
    Charges.Close();
    EXPECT_EQ(Shown(), "||-|-||");
}

TEST_P(BoundControls, TypingEditsTheRowAndPostStoresUpperCase) {
    EXPECT_EQ(Charges.State(), dsBrowse);
    TypeInto(Description, QStringLiteral(" while impaired"));
    // The first keystroke puts the data set into edit, and the field takes the text at once,
    // upper-cased, before any Post.
    EXPECT_EQ(Charges.State(), dsEdit);
    EXPECT_EQ(Description.text(), "DRIVING UNDER THE INFLUENCE WHILE IMPAIRED");
    EXPECT_EQ(Current("FSDESC"), "DRIVING UNDER THE INFLUENCE WHILE IMPAIRED");
    Bond.selectAll();
    // Of "12a.5x" only the digits and point are taken, giving 12.5.
    QTest::keyClicks(&Bond, QStringLiteral("12a.5x"));  // letters are refused
    EXPECT_EQ(Bond.text(), "12.5");
    TypeInto(Template, QStringLiteral(" and two"));
    Charges.Post();
    EXPECT_EQ(Stored(QStringLiteral("K1"), "FSDESC").toString(), "DRIVING UNDER THE INFLUENCE WHILE IMPAIRED");
    EXPECT_DOUBLE_EQ(Stored(QStringLiteral("K1"), "BONDAMT").toDouble(), 12.5);
    EXPECT_EQ(Stored(QStringLiteral("K1"), "CHARGE_TEMPLATE_ARREST").toString(), "line one and two");
    EXPECT_EQ(Shown(), "DRIVING UNDER THE INFLUENCE WHILE IMPAIRED|12.5|J|-|line one and two|Felony");

    // An emptied number box stores null; text longer than the column is cut at its width.
    Bond.selectAll();
    QTest::keyClick(&Bond, Qt::Key_Delete);
    Description.selectAll();
    // The 300 lower-case x become X as typed, and 250 of them are stored.
    QTest::keyClicks(&Description, QString(300, u'x'));
    Charges.Post();
    EXPECT_TRUE(Stored(QStringLiteral("K1"), "BONDAMT").isNull());
    EXPECT_EQ(Stored(QStringLiteral("K1"), "FSDESC").toString(), QString(250, u'X'));
}

// A box left after typing reads from the beginning of its text again, as after a re-read.
TEST_P(BoundControls, ABoxLeftAfterAnEditShowsTheStartOfItsText) {
    // The boxes need a shown, active window, since leaving a box is a focus change.
    QWidget window;
    Description.setParent(&window);
    Bond.setParent(&window);
    // The boxes belong to the fixture: the window must not take them along when it goes.
    const auto giveBack = qScopeGuard([this] {
        Description.setParent(nullptr);
        Bond.setParent(nullptr);
    });
    // Narrowed to 60 pixels so the text does not fit and its shown start depends on the cursor.
    Description.resize(60, Description.height());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Description.setFocus();
    TypeInto(Description, QStringLiteral(" while impaired"));
    EXPECT_EQ(Description.cursorPosition(), int(Description.text().size()));
    Bond.setFocus();
    EXPECT_EQ(Description.cursorPosition(), 0);
    EXPECT_EQ(Description.text(), "DRIVING UNDER THE INFLUENCE WHILE IMPAIRED");
}

TEST_P(BoundControls, FormattingTheMemoTextDoesNotEditTheRow) {
    // Formatting changes the document but not its plain text, so the row stays in browse; only
    // typing starts an edit.
    QTextCursor cursor(Template.document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    cursor.mergeCharFormat(underline);
    EXPECT_EQ(Charges.State(), dsBrowse);
    TypeInto(Template, QStringLiteral("!"));
    EXPECT_EQ(Charges.State(), dsEdit);
}

TEST_P(BoundControls, TickBoxesWriteTheirValues) {
    // One click each: Juv goes from "J" to "N" and Inactive from false to true.
    Juv.click();
    Inactive.click();
    EXPECT_EQ(Charges.State(), dsEdit);
    EXPECT_EQ(Current("JUV"), "N");
    EXPECT_TRUE(Charges.FieldByName(QStringLiteral("INACTIVE"))->AsBoolean());
    Charges.Post();
    EXPECT_EQ(Stored(QStringLiteral("K1"), "JUV").toString(), "N");
    EXPECT_TRUE(Stored(QStringLiteral("K1"), "INACTIVE").toBool());
    Charges.Next();
    // K2 holds "N", so one click ticks Juv and stores "J".
    Juv.click();
    Charges.Post();
    EXPECT_EQ(Stored(QStringLiteral("K2"), "JUV").toString(), "J");
    EXPECT_TRUE(Juv.isChecked());
}

TEST_P(BoundControls, LookupStoresTheKeyAndShowsTheDescription) {
    ViolationType.setFocus();
    // "Mis" picks Misdemeanor by its text; the field takes its key VT2.
    QTest::keyClicks(&ViolationType, QStringLiteral("Mis"));  // typing selects by the shown text
    EXPECT_EQ(ViolationType.currentText(), "Misdemeanor");
    EXPECT_EQ(Charges.State(), dsEdit);
    EXPECT_EQ(Current("FK_ViolationType"), "VT2");
    Charges.Post();
    EXPECT_EQ(Stored(QStringLiteral("K1"), "FK_ViolationType").toString(), "VT2");

    // Delete clears the choice, leaving index -1 and a null field.
    QTest::keyClick(&ViolationType, Qt::Key_Delete);
    EXPECT_EQ(ViolationType.currentIndex(), -1);
    EXPECT_TRUE(Charges.FieldByName(QStringLiteral("FK_ViolationType"))->IsNull());
    Charges.Post();
    EXPECT_TRUE(Stored(QStringLiteral("K1"), "FK_ViolationType").isNull());

    // While the list holds only included types, an excluded one cannot show or be chosen.
    Charges.Next();
    // Only Felony and Misdemeanor pass the filter; K2's VT3 is filtered out, so nothing is chosen,
    // and lifting the filter shows Infraction again without editing the row.
    Types.SetFilter([](TCustomDADataSet* ADataSet) { return ADataSet->FieldByName(QStringLiteral("Include"))->AsBoolean(); });
    EXPECT_EQ(ViolationType.count(), 2);
    EXPECT_EQ(ViolationType.currentIndex(), -1);
    Types.SetFilter({});
    EXPECT_EQ(ViolationType.currentText(), "Infraction");
    EXPECT_EQ(Charges.State(), dsBrowse);
}

TEST_P(BoundControls, CancelRestoresEveryControl) {
    const QString before = Shown();
    TypeInto(Description, QStringLiteral("x"));
    TypeInto(Bond, QStringLiteral("9"));
    Juv.click();
    Inactive.click();
    TypeInto(Template, QStringLiteral("y"));
    ViolationType.setFocus();
    QTest::keyClick(&ViolationType, Qt::Key_Down);
    // Description gains X, the bond 9, Juv unticks, Inactive ticks, the memo gains y, and Down
    // moves from Felony to Misdemeanor.
    EXPECT_EQ(Shown(), "DRIVING UNDER THE INFLUENCEX|5009|-|I|line oney|Misdemeanor");
    Charges.Cancel();
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(Stored(QStringLiteral("K1"), "FSDESC").toString(), "driving under the influence");
}

TEST_P(BoundControls, ARowThatCannotBeEditedKeepsTheControlsAsTheyWere) {
    // Each attempt to start an edit throws; the TDialogScript collects the messages shown, one for
    // the keystroke and one for the click.
    Charges.BeforeEdit = [](TCustomDADataSet*) { throw EDatabaseError(QStringLiteral("Record is locked")); };
    {
        TDialogScript script;
        TypeInto(Description, QStringLiteral("x"));
        Juv.click();
        EXPECT_EQ(script.Texts(), (QStringList{"Record is locked", "Record is locked"}));
    }
    EXPECT_EQ(Charges.State(), dsBrowse);
    // The refused keystroke and click leave text and tick as the row holds them.
    EXPECT_EQ(Description.text(), "DRIVING UNDER THE INFLUENCE");
    EXPECT_TRUE(Juv.isChecked());

    Charges.BeforeEdit = nullptr;
    // A read-only data set makes the bound boxes read-only as shown, while their own ReadOnly
    // property stays false.
    Charges.SetReadOnly(true);
    Charges.Next();
    EXPECT_TRUE(Description.isReadOnly());
    EXPECT_TRUE(Template.isReadOnly());
    EXPECT_FALSE(Description.ReadOnly());
}

TEST_P(BoundControls, DataSourceTellsItsHandlersAboutRowsFieldsAndStates) {
    QStringList events;
    Source.OnDataChange = [&](TDataSource*, TField* AField) {
        // A null field stands for a change of row, a field for a change of one value.
        events.append(AField ? AField->FieldName().toUpper() : QStringLiteral("row"));
    };
    Source.OnStateChange = [&](TDataSource* ASender) {
        events.append(ASender->State() == dsEdit ? QStringLiteral("edit") : QStringLiteral("browse"));
    };
    Charges.Next();
    EXPECT_EQ(events, QStringList{"row"});
    events.clear();
    TypeInto(Description, QStringLiteral("x"));
    // Typing reports the edit state first, then the row, then the FSDESC field.
    EXPECT_EQ(events, (QStringList{"edit", "row", "FSDESC"}));
    events.clear();
    Charges.Cancel();
    EXPECT_TRUE(events.contains("browse"));
    EXPECT_TRUE(events.contains("row"));
    // The handlers capture the local list by reference, so they are cleared before it goes.
    Source.OnDataChange = nullptr;
    Source.OnStateChange = nullptr;
}

TEST_P(BoundControls, ADataSetOrSourceThatGoesAwayLeavesTheWidgetsEmpty) {
    // Made on the heap so they can be deleted while the edit and the grid model still point at
    // them.
    auto* types = new TMSQuery;
    types->SetConnection(&Connection());
    types->SetSQL(Types.SQL());
    types->Open();
    auto* source = new TDataSource;
    source->SetDataSet(types);
    TDBEdit edit;
    edit.SetDataSource(source);
    edit.SetDataField(QStringLiteral("Description"));
    TDBGridModel model;
    model.SetDataSource(source);
    EXPECT_EQ(edit.text(), "Felony");
    EXPECT_EQ(model.rowCount(), 3);
    // Deleting the data set empties both the edit and the model.
    delete types;
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(model.rowCount(), 0);
    // The source then takes another data set, and the model follows it.
    source->SetDataSet(&Types);
    EXPECT_EQ(model.rowCount(), 3);
    // Deleting the source itself empties them as well.
    delete source;
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(model.rowCount(), 0);
}

// Runs each BoundControls test once for each engine INSTANTIATE_ENGINE_TESTS lists.
INSTANTIATE_ENGINE_TESTS(BoundControls);

}  // namespace
