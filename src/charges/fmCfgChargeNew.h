#pragma once

#include "platform/ui/utThemeSupport.h"

#include <QString>

#include <functional>
#include <memory>

class QValidator;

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
    // The number as entered, letters in capitals; in the statute pattern, empty
    // positions are blanks and the dots are kept.
    QString ChargeNumber() const;
    // The number as a charge stores it: in the statute pattern without blanks.
    QString NewChargeNumber() const;
    // Asked on OK once the number is complete: false keeps the dialog open.
    void SetOnCheckNumber(std::function<bool(const QString& ANumber)> AHandler) {
        FOnCheckNumber = std::move(AHandler);
    }

public slots:
    // OK refuses an empty or incomplete number with a message and stays open.
    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FormCreate();
    void FormShow();
    // Why the number cannot be a charge's; empty when it can.
    QString NumberProblem() const;

    std::unique_ptr<Ui::TfrmCfgChargeNew> ui;
    bool FAllowFreeText = false;
    int FMaxChargeLength = 0;
    QValidator* FFreeText = nullptr;
    std::function<bool(const QString&)> FOnCheckNumber;
};
