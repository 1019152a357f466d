#pragma once

#include "platform/core/Money.h"
#include "platform/ui/utThemeSupport.h"

#include <QString>

#include <memory>

class QComboBox;

namespace Ui {
class TfrmChangeBondAmount;
}

// Sets the default bond amount of every charge of one charge level and one
// charge degree at once, showing how many charges match and what they hold now.
class TfrmChangeBondAmount : public TBvlThemeForm {
    Q_OBJECT
public:
    explicit TfrmChangeBondAmount(QWidget* AOwner = nullptr);
    ~TfrmChangeBondAmount() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FormShow();
    void cbSelect();
    void edBondAmountChange();
    void btnApplyClick();
    void FillDistinctValues(const QString& AColumn, const QString& ATable, QComboBox* AList);
    void UpdateApplyEnabled();
    void UpdateMatches();
    // The typed amount, read in the user's locale.
    TMoneyInput BondAmount() const;

    std::unique_ptr<Ui::TfrmChangeBondAmount> ui;
    bool FDroppedDown = false;
    // Whether the user has typed in the amount box since the window showed.
    bool FAmountEdited = false;
};

extern TfrmChangeBondAmount* frmChangeBondAmount;
