#include "charges/fmCfgChargeNew.h"

#include "ui_fmCfgChargeNew.h"

#include "platform/ui/Dialogs.h"
#include "stdlib/_stdlib.h"

#include <QApplication>
#include <QLineEdit>
#include <QShowEvent>
#include <QValidator>

namespace {

// Three, four and four positions, each an optional letter or digit (letters
// in capitals), around two literal dots; "_" marks an empty position while typing.
const QString kChargeMask = QStringLiteral(">nnn.nnnn.nnnn;_");
constexpr QChar kMaskBlank = u'_';

const QString kNumberEmpty = QStringLiteral("Enter a charge number.");
const QString kNumberIncomplete =
    QStringLiteral("Enter letters or digits in each of the three groups of the charge number.");

// Free text in capitals, up to the longest number; a longer text is refused
// whole, so that a pasted number is never cut short unseen.
class TFreeTextValidator : public QValidator {
public:
    explicit TFreeTextValidator(TfrmCfgChargeNew* ADialog) : QValidator(ADialog), FDialog(ADialog) {}

    State validate(QString& AInput, int&) const override {
        AInput = AInput.toUpper();
        return AInput.size() <= FDialog->MaxChargeLength() ? Acceptable : Invalid;
    }

private:
    const TfrmCfgChargeNew* FDialog;
};

} // namespace

TfrmCfgChargeNew::TfrmCfgChargeNew(QWidget* AOwner)
    : TBvlThemeForm(AOwner), ui(std::make_unique<Ui::TfrmCfgChargeNew>()) {
    ui->setupUi(this);
    FMaxChargeLength = ui->edCharge->maxLength();
    FFreeText = new TFreeTextValidator(this);
    // A line edit selects its text when reached by Tab or by its label's
    // accelerator; this box leaves the text unselected.
    QLineEdit* box = ui->edCharge;
    connect(qApp, &QApplication::focusChanged, box, [box](QWidget*, QWidget* ANow) {
        if (ANow == box)
            box->deselect();
    });
    CenterOnScreen();
    AfterConstruction([this] { FormCreate(); });
}

TfrmCfgChargeNew::~TfrmCfgChargeNew() = default;

void TfrmCfgChargeNew::FormCreate() {
    SetAllowFreeText(true);
}

void TfrmCfgChargeNew::FormShow() {
    ui->edCharge->clear();
    ui->edCharge->setFocus();
}

void TfrmCfgChargeNew::showEvent(QShowEvent* AEvent) {
    TBvlThemeForm::showEvent(AEvent);
    if (!AEvent->spontaneous())
        FormShow();
}

void TfrmCfgChargeNew::SetAllowFreeText(bool AValue) {
    FAllowFreeText = AValue;
    ui->edCharge->setInputMask(AValue ? QString() : kChargeMask);
    // The mask has capitals and a length of its own; free text gets both from its validator.
    ui->edCharge->setValidator(AValue ? FFreeText : nullptr);
    if (AValue)
        ui->edCharge->setMaxLength(32767);
}

void TfrmCfgChargeNew::SetMaxChargeLength(int AValue) {
    FMaxChargeLength = AValue;
}

QString TfrmCfgChargeNew::ChargeNumber() const {
    if (FAllowFreeText)
        return ui->edCharge->text();
    // The box's own text leaves empty positions out; the shown text has them.
    return ui->edCharge->displayText().replace(kMaskBlank, u' ');
}

QString TfrmCfgChargeNew::NewChargeNumber() const {
    return FAllowFreeText ? ChargeNumber() : RemoveSpaces(ChargeNumber());
}

QString TfrmCfgChargeNew::NumberProblem() const {
    const QString number = ChargeNumber();
    if (number.trimmed().isEmpty() || (!FAllowFreeText && RemoveSpaces(number) == u".."))
        return kNumberEmpty;
    if (!FAllowFreeText && RemoveSpaces(number).split(u'.').contains(QString()))
        return kNumberIncomplete;
    return QString();
}

void TfrmCfgChargeNew::done(int AResult) {
    if (AResult == QDialog::Accepted) {
        if (const QString problem = NumberProblem(); !problem.isEmpty()) {
            TDialogs::MessageDlg(problem, mtWarning, mbOK);
            ui->edCharge->setFocus();
            return;
        }
        if (FOnCheckNumber && !FOnCheckNumber(NewChargeNumber())) {
            ui->edCharge->setFocus();
            return;
        }
    }
    TBvlThemeForm::done(AResult);
}
