#pragma once

#include "platform/ui/utThemeSupport.h"

#include <QString>

#include <memory>

class QLineEdit;
class TCustomDADataSet;
class TDataSource;
class TSpellChecker;

namespace Ui {
class TfrmCfgChargeEdit;
}

// Shows the list's current charge for viewing and editing: its fields bound
// straight to the row, its UCR or NIBRS codes, its crime categories, its
// arrest probable-cause template and its default bond amount. The row is
// posted by "&Save so far" and whenever the window closes; codes and
// categories are added and removed in the database at once.
class TfrmCfgChargeEdit : public TBvlThemeForm {
    Q_OBJECT
public:
    // The kinds of codes a charge carries.
    enum TCodeKind { ckUCR = 1, ckNIBRS = 2, ckCategory = 3 };

    explicit TfrmCfgChargeEdit(QWidget* AOwner = nullptr);
    ~TfrmCfgChargeEdit() override;

    // Offers the codes of a kind that the charge does not have yet and attaches the one chosen.
    void AddCode(int AKind);

public slots:
    // Posts the charge row (when closing too, so every path out keeps the
    // edits); an error leaves the window open.
    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BindControls();
    void ConnectButtons();
    void FormShow();
    void DataChanged();
    void SaveCharge();
    void ConfigureSpellChecker();
    void btnSpellCheckClick();
    void btnHistoryClick();
    void DeleteCode(TCustomDADataSet* ADataSet);
    void UpdateTruncatedHint(QLineEdit* AEdit);
    void dblcViolationTypeEnter();
    void dblcViolationTypeExit();

    std::unique_ptr<Ui::TfrmCfgChargeEdit> ui;
    TSpellChecker* FSpellChecker;
    int xiChargeNum = 0;
    bool bCodeSelected = false;
};

extern TfrmCfgChargeEdit* frmCfgChargeEdit;
