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
    // APlan is the plan for updating existing charges; APlanner makes the
    // plan for another choice, or nothing when the user cancels it.
    using TPlanner = std::function<std::optional<TImportPlan>(TOnExisting)>;
    TfrmImportCharges(const QString& AFileName, TImportPlan APlan, TPlanner APlanner, QWidget* AOwner = nullptr);
    ~TfrmImportCharges() override;

    TOnExisting OnExisting() const;
    const TImportPlan& Plan() const { return FPlan; }

private:
    void ChoiceChanged();
    void ShowPlan();

    std::unique_ptr<Ui::TfrmImportCharges> ui;
    TPlanner FPlanner;
    TImportPlan FPlan;
};
