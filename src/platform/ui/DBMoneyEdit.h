#pragma once

#include "platform/ui/DBControls.h"

class QLabel;

// An edit box for an amount of money bound to a number field. It shows the
// field's amount in the money form (platform/core/Money.h) and writes what is
// typed only when it is an amount; an empty box writes null. Other text stays
// in the box unwritten, and Reason says why it is not an amount.
class TDBMoneyEdit : public TDBControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TDBMoneyEdit(QWidget* AParent = nullptr);

    // Why the box's text is not an amount; empty while it is one or empty.
    QString Reason() const { return FReason; }
    // The user typed text that is not an amount, so the field does not hold
    // what the box shows; a save must wait until the text is mended.
    bool Refused() const { return FRefused; }
    // Shows the reason in ALabel from now on.
    void SetReasonLabel(QLabel* ALabel);

signals:
    void ReasonChanged(const QString& AReason);

private:
    void ShowField();
    void WriteText(const QString& AText);
    void SetReason(const QString& AReason, bool ARefused);

    QString FReason;
    bool FRefused = false;
};
