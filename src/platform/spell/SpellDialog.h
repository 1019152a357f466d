#pragma once

#include "platform/spell/SpellWords.h"

#include <QDialog>
#include <QHash>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TSpellChecker;

// Checks the whole text of an editor with the spelling dialog, from its
// beginning; the corrections are made in the editor. A read-only editor is
// left alone; without a dictionary the reason is shown instead.
void CheckSpelling(QPlainTextEdit* AEditor, TSpellChecker* AChecker);

// The "Spelling" dialog: shows one misspelt word of the editor at a time,
// selected in the editor, with suggestions, and walks on to the next word with
// every choice; it closes by itself after the last word.
class TSpellDialog : public QDialog {
    Q_OBJECT
public:
    TSpellDialog(QPlainTextEdit* AEditor, TSpellChecker* AChecker, QWidget* AParent = nullptr);

    // Moves to the next misspelt word, applying "Change All" choices on the
    // way; false when there is none left.
    bool FindNext();
    // The misspelt word shown.
    QString Word() const;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildLayout();
    void PlaceBesideEditor();
    void ConnectButtons();
    // Selects the misspelt word AText in the editor and offers its suggestions.
    void Show(const TSpellWord& AWord, const QString& AText);
    void Replace(const TSpellWord& AWord, const QString& AReplacement);
    void Ignore();
    void IgnoreAll();
    void Add();
    void Change();
    void ChangeAll();
    // After a choice: the next word, or the end of the check.
    void Continue();

    QPlainTextEdit* FEditor;
    TSpellChecker* FChecker;
    TSpellWord FCurrent;
    qsizetype FPosition = 0;
    QHash<QString, QString> FChangeAll;

    QLineEdit* edNotFound;
    QLineEdit* edChangeTo;
    QListWidget* lbSuggestions;
    QPushButton* btnIgnore;
    QPushButton* btnIgnoreAll;
    QPushButton* btnAdd;
    QPushButton* btnChange;
    QPushButton* btnChangeAll;
    QPushButton* btnCancel;
};
