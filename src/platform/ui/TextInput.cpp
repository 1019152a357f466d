/*
 * Helpers for how a line edit takes and shows text, and for how the label that gives a refusal's
 * reason looks and sizes.
 */
#include "platform/ui/TextInput.h"

#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace {

class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& AInput, int&) const override {
        // Rewrites the input in place and accepts every text, so no edit is refused; each one is
        // only made upper case.
        AInput = AInput.toUpper();
        return Acceptable;
    }
};

} // namespace

void ForceUpperCase(QLineEdit* AEdit) {
    // The validator is a child of the edit and is freed with it.
    AEdit->setValidator(new TUpperCaseValidator(AEdit));
}

void MaskInput(QLineEdit* AEdit) {
    AEdit->setEchoMode(QLineEdit::Password);
    // U+25CF, a black circle, in whatever font the box uses.
    AEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; }"));
}

void MarkAsInputReason(QLabel* ALabel) {
    QPalette palette = ALabel->palette();
    palette.setColor(QPalette::WindowText, QColor(192, 0, 0));
    ALabel->setPalette(palette);
    ALabel->setWordWrap(true);
    ALabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TReasonLabel::SetLines(int ALines) {
    // Fixed at ALines times the font's line spacing: with a spacing of 16 pixels and 2 lines, 32
    // pixels.
    setFixedHeight(fontMetrics().lineSpacing() * ALines);
}
