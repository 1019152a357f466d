#pragma once

#include "platform/ui/utThemeSupport.h"

#include <QKeySequence>
#include <QString>

#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;

namespace Ui {
class TfrmCfgChargeList;
}

// The program's main window: the charges in a grid, sorted and searched by one
// of five columns, with adding, viewing and editing, deleting, inactive
// charges on request and the bulk bond amount change.
class TfrmCfgChargeList : public TBvlMainThemeForm {
    Q_OBJECT
public:
    explicit TfrmCfgChargeList(QWidget* AOwner = nullptr);
    ~TfrmCfgChargeList() override;

    // The column the list is sorted and searched by.
    QString SortField() const { return sSortField; }
    void FindBySortOrder();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
    // One of the five sorts: its column, the text of "Sorted By:" and its menu item.
    struct TSort {
        const char* Field;
        const char* Caption;
        QAction* Item = nullptr;
    };

    void CreateMenus();
    void CreateContextMenu();
    QAction* AddSortItem(QMenu* AMenu, QActionGroup* AGroup, const char* AName, const QString& ACaption, int ASort);
    void SetupGrid();
    void SetupStatusBar();
    QLabel* Panel(int AIndex) const;
    // Widens the status panels to their texts.
    void FitStatusPanels();
    void FitSearchPanel();

    void FormCreate();
    void FormShow();
    // Logs the user in and ends the program for nobody or for a user without access.
    void LoginGate();
    bool FormCloseQuery();
    void ApplySort(int ASort);
    void btnViewClick();
    void btnAddClick();
    // Asks whether to add a charge with a number that already exists; true when it does not.
    bool ConfirmNewChargeNumber(const QString& ANumber);
    void btnDeleteClick();
    void btnEXITClick();
    void Find1Click();
    void txtFindEnter();
    void txtFindExit();
    void mmoShowInactiveClick();
    void miChangeBondAmountClick();
    void Print1Click();
    void Summary1Click();
    void AboutFI1Click();
    void miHelpClick();

    std::unique_ptr<Ui::TfrmCfgChargeList> ui;
    QString sSortField;
    QKeySequence tmpFindShortCut;
    bool FAllowFreeText = false;
    bool FShown = false;
    TSort FSorts[5];
    QAction* Find1 = nullptr;
    QAction* mmoShowInactive = nullptr;
    QMenu* FContextMenu = nullptr;
};

extern TfrmCfgChargeList* frmCfgChargeList;
// The user the login gate let in, and that user's access level to the module.
extern QString LoginName;
extern QString AccessLevel;
