/*
 * Tests the modal spelling dialog run by CheckSpelling, answered through TDialogScript.
 * OnShowModal receives the shown dialog and presses its buttons by object name, and Texts and
 * Messages report the messages shown afterwards. Check walks a list of TSteps: at each step it
 * checks that the dialog shows the expected word and that the editor has it selected. Once
 * CheckSpelling returns, Check requires that no scripted answer is left pending. The tests then
 * look at the editor text, alice's dictionary file, learned corrections and the completion
 * message.
 */
#include "SpellFixture.h"

#include "platform/spell/SpellDialog.h"
#include "platform/ui/Dialogs.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// One step of a user working through the spelling dialog: the word it shows
// and the button pressed, after typing AChangeTo when given.
struct TStep {
    const char* Word;
    const char* Button;
    // When ChangeTo is null, the change-to box keeps what the dialog put there, which is the first
    // suggestion.
    const char* ChangeTo = nullptr;
};

class SpellDialogTest : public SpellTest {
protected:
    void SetUp() override { Checker = CheckerFor(QStringLiteral("alice")); }

    // Runs the check, answering the dialog with the steps; the dialog must end by itself or by Cancel.
    void Check(const QList<TStep>& ASteps) {
        // The steps are captured by value because the handler runs later, inside CheckSpelling. An
        // ASSERT in the lambda returns only from the lambda, so it stops any further clicks.
        Script.OnShowModal([this, ASteps](QDialog& ADialog) {
            auto& dialog = dynamic_cast<TSpellDialog&>(ADialog);
            EXPECT_EQ(dialog.windowTitle(), "Spelling");
            for (const TStep& step : ASteps) {
                ASSERT_TRUE(dialog.isVisible()) << "closed before " << step.Word;
                EXPECT_EQ(dialog.Word(), QLatin1String(step.Word));
                EXPECT_EQ(Editor.textCursor().selectedText(), QLatin1String(step.Word)) << "shown in the editor";
                if (step.ChangeTo)
                    ChangeTo(dialog)->setText(QLatin1String(step.ChangeTo));
                // Button names must match the dialog's object names. The click moves the dialog on
                // to the next word or closes it.
                dialog.findChild<QPushButton*>(QLatin1String(step.Button))->click();
            }
            EXPECT_FALSE(dialog.isVisible()) << "the dialog ends after the last word";
        });
        CheckSpelling(&Editor, Checker.get());
        // A count of zero shows that the dialog was shown and that the handler was used.
        EXPECT_EQ(Script.Pending(), 0);
    }

    static QLineEdit* ChangeTo(QDialog& ADialog) { return ADialog.findChild<QLineEdit*>(QStringLiteral("edChangeTo")); }

    std::unique_ptr<TSpellChecker> Checker;
    QPlainTextEdit Editor;
    TDialogScript Script;
};

const QString kComplete = QStringLiteral("The spelling check is complete.");

TEST_F(SpellDialogTest, WalksTheTextWithEveryChoice) {
    Editor.setPlainText(QStringLiteral("Teh suspct fled.\nTeh vehcile and Brevardia and wiht, wiht."));
    // Change All turns both "Teh" into "The", so the second one is never shown. A typed change is
    // learned as a correction. Ignore skips one "wiht", while Ignore All keeps the next one and
    // later ones from being flagged.
    Check({{"Teh", "btnChangeAll", "The"},
           {"suspct", "btnChange"},  // the first suggestion is taken
           {"vehcile", "btnChange", "vehicle"},
           {"Brevardia", "btnAdd"},
           {"wiht", "btnIgnore"},
           {"wiht", "btnIgnoreAll"}});
    EXPECT_EQ(Editor.toPlainText(), "The suspect fled.\nThe vehicle and Brevardia and wiht, wiht.");
    EXPECT_EQ(Script.Texts(), QStringList{kComplete});
    EXPECT_EQ(Read(QStringLiteral("alice.adu")), "Brevardia\n");
    EXPECT_EQ(Checker->LearnedCorrection(QStringLiteral("vehcile")), "vehicle");
    EXPECT_TRUE(Checker->IsCorrect(QStringLiteral("wiht")));
}

TEST_F(SpellDialogTest, OffersSuggestionsAndKeepsChangesMadeBeforeCancel) {
    Editor.setPlainText(QStringLiteral("suspct wiht anf"));
    // No steps are given here: the handler checks that the list and the change-to box agree, then
    // cancels partway through.
    Script.OnShowModal([](QDialog& ADialog) {
        auto* list = ADialog.findChild<QListWidget*>();
        ASSERT_GT(list->count(), 0);
        EXPECT_EQ(list->currentItem()->text(), ChangeTo(ADialog)->text());
        // Picking a row in the list copies its text into the change-to box.
        list->setCurrentRow(list->count() - 1);
        EXPECT_EQ(ChangeTo(ADialog)->text(), list->item(list->count() - 1)->text());
        ChangeTo(ADialog)->setText(QStringLiteral("suspect"));
        ADialog.findChild<QPushButton*>(QStringLiteral("btnChange"))->click();
        ChangeTo(ADialog)->clear();
        // Change is disabled while the change-to box is empty.
        EXPECT_FALSE(ADialog.findChild<QPushButton*>(QStringLiteral("btnChange"))->isEnabled());
        ADialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    CheckSpelling(&Editor, Checker.get());
    EXPECT_EQ(Editor.toPlainText(), "suspect wiht anf");
    // The change made before Cancel stays in the text.
    EXPECT_TRUE(Script.Texts().isEmpty()) << "a cancelled check is not reported complete";
}

TEST_F(SpellDialogTest, ACleanTextReadOnlyEditorOrMissingDictionaryShowNoDialog) {
    Editor.setPlainText(QStringLiteral("The suspect fled."));
    CheckSpelling(&Editor, Checker.get());
    // A clean text shows no dialog and still reports completion.
    EXPECT_EQ(Script.Texts(), QStringList{kComplete});

    Editor.setPlainText(QStringLiteral("Teh suspct"));
    Editor.setReadOnly(true);
    CheckSpelling(&Editor, Checker.get());
    // A read-only editor shows neither the dialog nor a message, so the list of texts stays as it
    // was.
    EXPECT_EQ(Script.Texts(), QStringList{kComplete}) << "nothing more";

    Editor.setReadOnly(false);
    Folder.write(QStringLiteral("spell.cfg"), "[alice]\nMainDictionary=Klingon.adm\n");
    Checker->Configure(SettingsFor(QStringLiteral("alice")));
    CheckSpelling(&Editor, Checker.get());
    // The first message is the earlier completion. The second is a warning that holds the
    // checker's reason, and the text is left unchanged.
    ASSERT_EQ(Script.Messages().size(), 2);
    EXPECT_EQ(Script.Messages()[1].Type, mtWarning);
    EXPECT_EQ(Script.Messages()[1].Text, Checker->UnavailableReason());
    EXPECT_EQ(Editor.toPlainText(), "Teh suspct");
}

} // namespace
