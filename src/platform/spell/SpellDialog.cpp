/*
 * Runs a one-word-at-a-time spelling check over an editor's whole text. CheckSpelling finds the
 * first misspelt word before showing the dialog, and shows it only if there is one. From then on
 * every button calls back into Continue until FindNext finds nothing and the dialog accepts
 * itself. FPosition is the document offset scanning resumes from; each search reads the current
 * text again, because replacements shift later offsets. Change All choices are kept in FChangeAll
 * and applied silently during later searches.
 */
#include "platform/spell/SpellDialog.h"

#include "platform/spell/SpellChecker.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

void CheckSpelling(QPlainTextEdit* AEditor, TSpellChecker* AChecker) {
    if (AEditor->isReadOnly())
        return;
    if (!AChecker->Available()) {
        TDialogs::MessageDlg(AChecker->UnavailableReason(), mtWarning, mbOK);
        return;
    }
    TSpellDialog dialog(AEditor, AChecker, AEditor->window());
    dialog.setFont(AEditor->window()->font());
    // No misspelling goes straight to the completion message. Cancel returns without it; reaching
    // the end accepts the dialog and shows it.
    if (dialog.FindNext() && TDialogs::ShowModal(dialog) != QDialog::Accepted)
        return;
    TDialogs::MessageDlg(QStringLiteral("The spelling check is complete."), mtInformation, mbOK);
}

TSpellDialog::TSpellDialog(QPlainTextEdit* AEditor, TSpellChecker* AChecker, QWidget* AParent)
    : QDialog(AParent), FEditor(AEditor), FChecker(AChecker) {
    setWindowTitle(QStringLiteral("Spelling"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    BuildLayout();
    ConnectButtons();
}

void TSpellDialog::BuildLayout() {
    auto button = [this](const char* AName, const QString& AText) {
        auto* result = new QPushButton(AText, this);
        result->setObjectName(QLatin1String(AName));
        // No auto-default, so Enter always triggers Change, the only default button.
        result->setAutoDefault(false);
        return result;
    };
    edNotFound = new QLineEdit(this);
    edNotFound->setObjectName(QStringLiteral("edNotFound"));
    edNotFound->setReadOnly(true);
    edChangeTo = new QLineEdit(this);
    edChangeTo->setObjectName(QStringLiteral("edChangeTo"));
    lbSuggestions = new QListWidget(this);
    lbSuggestions->setObjectName(QStringLiteral("lbSuggestions"));
    btnIgnore = button("btnIgnore", QStringLiteral("&Ignore"));
    btnIgnoreAll = button("btnIgnoreAll", QStringLiteral("I&gnore All"));
    btnAdd = button("btnAdd", QStringLiteral("&Add"));
    btnChange = button("btnChange", QStringLiteral("&Change"));
    btnChangeAll = button("btnChangeAll", QStringLiteral("Change A&ll"));
    btnCancel = button("btnCancel", QStringLiteral("Cancel"));
    btnChange->setDefault(true);

    auto label = [this](const QString& AText, QWidget* ABuddy) {
        auto* result = new QLabel(AText, this);
        result->setBuddy(ABuddy);
        return result;
    };
    auto* grid = new QGridLayout(this);
    grid->addWidget(label(QStringLiteral("Not in dictionary:"), edNotFound), 0, 0);
    grid->addWidget(edNotFound, 1, 0);
    grid->addWidget(label(QStringLiteral("Change &to:"), edChangeTo), 2, 0);
    grid->addWidget(edChangeTo, 3, 0);
    grid->addWidget(label(QStringLiteral("&Suggestions:"), lbSuggestions), 4, 0);
    grid->addWidget(lbSuggestions, 5, 0, 2, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {btnIgnore, btnIgnoreAll, btnAdd, btnChange, btnChangeAll, btnCancel})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1, 6, 1);
    resize(420, 300);
}

void TSpellDialog::ConnectButtons() {
    const std::pair<QPushButton*, void (TSpellDialog::*)()> actions[] = {
        {btnIgnore, &TSpellDialog::Ignore}, {btnIgnoreAll, &TSpellDialog::IgnoreAll},
        {btnAdd, &TSpellDialog::Add},       {btnChange, &TSpellDialog::Change},
        {btnChangeAll, &TSpellDialog::ChangeAll}};
    for (const auto& [b, action] : actions)
        connect(b, &QPushButton::clicked, this, Guarded(this, action));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Picking a suggestion fills "Change to"; double-clicking one changes at once.
    connect(lbSuggestions, &QListWidget::currentTextChanged, edChangeTo, &QLineEdit::setText);
    connect(lbSuggestions, &QListWidget::itemDoubleClicked, btnChange, &QPushButton::click);
    connect(edChangeTo, &QLineEdit::textChanged, this, [this](const QString& AText) {
        // Change and Change All stay disabled while there is nothing to change to.
        btnChange->setEnabled(!AText.isEmpty());
        btnChangeAll->setEnabled(!AText.isEmpty());
    });
}

QString TSpellDialog::Word() const { return edNotFound->text(); }

void TSpellDialog::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // Only shows made by the program are placed; spontaneous ones come from the window system, as
    // when restoring, and keep the user's position.
    if (!AEvent->spontaneous())
        PlaceBesideEditor();
}

void TSpellDialog::PlaceBesideEditor() {
    // Above the editor when there is room on the screen, else below it, so the word stays in sight.
    const QRect editor(FEditor->mapToGlobal(QPoint(0, 0)), FEditor->size());
    const QRect screen = FEditor->screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const int gap = 8;
    // With the editor's top at 300, a frame 250 high and a gap of 8, the dialog's top goes to 42.
    // If that lies above the screen, the dialog goes below the editor, pulled up just enough to
    // end on the screen.
    int top = editor.top() - frame.height() - gap;
    if (top < screen.top())
        top = std::min(editor.bottom() + gap, screen.bottom() - frame.height());
    // The max keeps the upper bound at or above the lower one when the dialog is wider than the
    // screen.
    const int left = std::clamp(editor.left(), screen.left(), std::max(screen.left(), screen.right() - frame.width()));
    move(pos() + QPoint(left, top) - frame.topLeft());
}

bool TSpellDialog::FindNext() {
    for (;;) {
        // Read again each round, since a Change All replacement below shifts the text.
        const QString text = FEditor->document()->toPlainText();
        const QList<TSpellWord> wrong = FChecker->Misspellings(QStringView(text).mid(FPosition));
        if (wrong.isEmpty())
            return false;
        // Offsets from Misspellings are relative to the scanned tail: with FPosition 10 and Start
        // 3, the word begins at 13.
        const TSpellWord word{FPosition + wrong.first().Start, wrong.first().Length};
        const QString misspelt = text.mid(word.Start, word.Length);
        const auto changeAll = FChangeAll.constFind(misspelt);
        if (changeAll == FChangeAll.cend()) {
            Show(word, misspelt);
            return true;
        }
        // Replace moves FPosition past the replacement, so the loop goes on after it without
        // checking the replacement itself.
        Replace(word, *changeAll);
    }
}

void TSpellDialog::Show(const TSpellWord& AWord, const QString& AText) {
    FCurrent = AWord;
    FEditor->setTextCursor(SelectWord(FEditor->document(), AWord));
    FEditor->ensureCursorVisible();
    edNotFound->setText(AText);
    lbSuggestions->clear();
    lbSuggestions->addItems(FChecker->Suggestions(AText));
    // Selecting the first row fills "Change to" through currentTextChanged; without suggestions
    // the word itself is offered for editing.
    if (lbSuggestions->count() > 0)
        lbSuggestions->setCurrentRow(0);
    else
        edChangeTo->setText(AText);
    edChangeTo->setFocus();
}

void TSpellDialog::Replace(const TSpellWord& AWord, const QString& AReplacement) {
    QTextCursor cursor = SelectWord(FEditor->document(), AWord);
    cursor.insertText(AReplacement);
    FEditor->setTextCursor(cursor);
    // The next search starts after the inserted text: a start of 13 and a five-letter replacement
    // give 18.
    FPosition = AWord.Start + AReplacement.size();
}

void TSpellDialog::Ignore() {
    // Skips past the shown word; its length is the original one, since nothing was replaced.
    FPosition = FCurrent.End();
    Continue();
}

void TSpellDialog::IgnoreAll() {
    // The checker emits Changed, so live underlines in other editors update as well.
    FChecker->IgnoreAll(Word());
    Ignore();
}

void TSpellDialog::Add() {
    // AddWord throws before Ignore on a write failure, so the dialog stays on the same word.
    FChecker->AddWord(Word());
    Ignore();
}

void TSpellDialog::Change() {
    const QString replacement = edChangeTo->text();
    // Word() still holds the shown misspelling here, so the learned pair is the old word and its
    // replacement.
    FChecker->Learn(Word(), replacement);
    Replace(FCurrent, replacement);
    Continue();
}

void TSpellDialog::ChangeAll() {
    // Recorded before Change runs, so every later occurrence is replaced by FindNext without being
    // shown.
    FChangeAll.insert(Word(), edChangeTo->text());
    Change();
}

void TSpellDialog::Continue() {
    if (!FindNext())
        accept();
}
