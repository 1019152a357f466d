#pragma once

#include "platform/core/Errors.h"

#include <QLabel>

class QLineEdit;

// The text of an edit box does not fit what the box takes: the user is to mend it.
class EDBEditError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDBEditError"); }
};

// What an edit box makes of the characters typed into it.

// Every letter typed becomes a capital.
void ForceUpperCase(QLineEdit* AEdit);
// Every character shows as one bullet, and nothing typed can be copied out.
void MaskInput(QLineEdit* AEdit);
// The label beside an edit box that says why its text is refused: red, wrapped.
void MarkAsInputReason(QLabel* ALabel);

// A reason label inside a layout: it keeps the height of ALines lines whether it
// says something or not, and never asks its layout for a height that depends on
// its width, so that a reason coming or going moves nothing in its window.
class TReasonLabel : public QLabel {
public:
    explicit TReasonLabel(QWidget* AParent = nullptr) : QLabel(AParent) {}
    bool hasHeightForWidth() const override { return false; }
    void SetLines(int ALines);
};
