/*
 * Keeps a right-aligned line edit and a money field in step both ways. ShowField runs at
 * construction and on each data-link change: it sets read-only from CanModify, rewrites the text
 * only if it differs, and gives a reason for a stored amount outside the rule. WriteText runs only
 * on user edits (textEdited) and writes null, an amount or nothing. SetReason stores Reason and
 * Refused and signals the label set by SetReasonLabel.
 */
#include "platform/ui/DBMoneyEdit.h"

#include "platform/core/Money.h"
#include "platform/dac/DataSet.h"
#include "platform/ui/TextInput.h"

#include <QLabel>

TDBMoneyEdit::TDBMoneyEdit(QWidget* AParent) : TDBControl(AParent) {
    setAlignment(Qt::AlignRight);
    connect(DataLink(), &TFieldDataLink::Changed, this, &TDBMoneyEdit::ShowField);
    connect(this, &QLineEdit::textEdited, this, &TDBMoneyEdit::WriteText);
    ShowField();
}

void TDBMoneyEdit::SetReasonLabel(QLabel* ALabel) {
    MarkAsInputReason(ALabel);
    ALabel->setText(FReason);
    connect(this, &TDBMoneyEdit::ReasonChanged, ALabel, &QLabel::setText);
}

void TDBMoneyEdit::ShowField() {
    const TField* field = Field();
    QLineEdit::setReadOnly(!DataLink()->CanModify());
    const QVariant value = field ? field->Value() : QVariant();
    const QString text = MoneyDisplayText(value);
    // Setting the same text would move the cursor to the end while the user types, since the box's
    // own write triggers this refresh.
    if (text != this->text())
        setText(text);
    // An amount that something else stored outside the rule is shown as it is,
    // and kept unless the user changes it.
    const bool outside = !text.isEmpty() && !MoneyFromValue(value);
    // The reason is shown, but Refused stays false: the field does hold what the box shows.
    SetReason(outside ? QStringLiteral("The stored amount is not one of %1 to %2 with two decimals.")
                            .arg(FormatMoney(0), FormatMoney(kMaxMoneyCents))
                      : QString(),
              false);
}

void TDBMoneyEdit::WriteText(const QString& AText) {
    const TMoneyInput input = ParseMoney(AText);
    SetReason(input.Reason, input.Kind == TMoneyInput::Invalid);
    // Invalid text writes nothing, so the field keeps its last value while Refused is true.
    if (input.Kind == TMoneyInput::Empty)
        DataLink()->Modify([](TField* AField) { AField->Clear(); });
    else if (input.Kind == TMoneyInput::Valid)
        DataLink()->Modify([&input](TField* AField) { AField->SetValue(MoneyValue(input.Cents)); });
}

void TDBMoneyEdit::SetReason(const QString& AReason, bool ARefused) {
    FRefused = ARefused;
    // Refused is updated even when the reason text is unchanged.
    if (AReason == FReason)
        return;
    FReason = AReason;
    emit ReasonChanged(AReason);
}
