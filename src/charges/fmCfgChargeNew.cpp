#include "charges/fmCfgChargeNew.h"

#include "ui_fmCfgChargeNew.h"

#include <QApplication>
#include <QLineEdit>
#include <QShowEvent>

namespace {

// Three, four and four positions, each an optional letter or digit, around two
// literal dots; "_" marks an empty position while typing.
const QString kChargeMask = QStringLiteral("nnn.nnnn.nnnn;_");
constexpr QChar kMaskBlank = u'_';

} // namespace

TfrmCfgChargeNew::TfrmCfgChargeNew(QWidget* AOwner)
    : TBvlThemeForm(AOwner), ui(std::make_unique<Ui::TfrmCfgChargeNew>()) {
    ui->setupUi(this);
    FMaxChargeLength = ui->edCharge->maxLength();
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
    // Removing a mask lifts the box's length limit.
    if (AValue)
        ui->edCharge->setMaxLength(FMaxChargeLength);
}

void TfrmCfgChargeNew::SetMaxChargeLength(int AValue) {
    FMaxChargeLength = AValue;
    if (FAllowFreeText)
        ui->edCharge->setMaxLength(AValue);
}

QString TfrmCfgChargeNew::ChargeNumber() const {
    if (FAllowFreeText)
        return ui->edCharge->text();
    // The box's own text leaves empty positions out; the shown text has them.
    return ui->edCharge->displayText().replace(kMaskBlank, u' ');
}
