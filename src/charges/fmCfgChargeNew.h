#pragma once

#include "platform/ui/utThemeSupport.h"

#include <QString>

#include <memory>

namespace Ui {
class TfrmCfgChargeNew;
}

// Asks for the number of a new charge, either as free text or in the statute
// pattern of three, four and four letters or digits separated by dots.
class TfrmCfgChargeNew : public TBvlThemeForm {
    Q_OBJECT
public:
    explicit TfrmCfgChargeNew(QWidget* AOwner = nullptr);
    ~TfrmCfgChargeNew() override;

    bool AllowFreeText() const { return FAllowFreeText; }
    // Free text, or the statute pattern when false.
    void SetAllowFreeText(bool AValue);
    int MaxChargeLength() const { return FMaxChargeLength; }
    // The longest free text accepted; the statute pattern has a length of its own.
    void SetMaxChargeLength(int AValue);
    // The number as entered; in the statute pattern, empty positions are blanks
    // and the dots are kept.
    QString ChargeNumber() const;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FormCreate();
    void FormShow();

    std::unique_ptr<Ui::TfrmCfgChargeNew> ui;
    bool FAllowFreeText = false;
    int FMaxChargeLength = 0;
};
