#pragma once

#include "charges/exchange/utChargeImport.h"
#include "platform/ui/utThemeSupport.h"

#include <functional>
#include <memory>

namespace Ui {
class TfrmImportCharges;
}

// The preview of an import: what it adds, changes (with the old and new
// values), leaves or skips, and which lines it rejects and why. Nothing is
// changed here; "Import" is offered only for a plan without rejected lines
// that writes something.
class TfrmImportCharges : public TBvlThemeForm {
    Q_OBJECT
public:
    // APlanner makes the plan for the choice about existing charges.
    TfrmImportCharges(const QString& AFileName, std::function<TImportPlan(TOnExisting)> APlanner,
                      QWidget* AOwner = nullptr);
    ~TfrmImportCharges() override;

    TOnExisting OnExisting() const;
    const TImportPlan& Plan() const { return FPlan; }

private:
    void ShowPlan();
    void AddAction(const TImportAction& AAction);

    std::unique_ptr<Ui::TfrmImportCharges> ui;
    std::function<TImportPlan(TOnExisting)> FPlanner;
    TImportPlan FPlan;
};
