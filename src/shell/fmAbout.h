#pragma once

#include "platform/dac/MSConnection.h"
#include "platform/ui/utThemeSupport.h"

#include <QPointer>
#include <QString>

#include <memory>

class QTreeWidgetItem;

namespace os {
class TVersionInfo;
}

namespace Ui {
class TfrmAbout;
}

// The about box: which program, group and version runs, which site file it
// uses and how it reaches its data; on a second page every module loaded in the
// process with its version and path, for support calls.
class TfrmAbout : public TBvlThemeForm {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* AOwner = nullptr);
    ~TfrmAbout() override;

    // The program file whose identity the box shows.
    const QString& Filename() const { return FFilename; }
    void SetFilename(const QString& AValue) { FFilename = AValue; }
    // The connection whose engine the box names; the charge data module's by default.
    void SetConnection(TMSConnection* AConnection) { FConnection = AConnection; }

    // Below zero when AItem1 comes first in the module list's order.
    int lvFileVersionsCompare(const QTreeWidgetItem& AItem1, const QTreeWidgetItem& AItem2) const;

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool event(QEvent* AEvent) override;
    // Escape answers as the page's OK button does.
    void reject() override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void btnFileVersionsClick();
    void btnOk2Click();
    void lvFileVersionsColumnClick(int AColumn);
    void SortFileVersions();
    QString DatabaseAccessType(const os::TVersionInfo& AVersion) const;
    void ShowParentApplication();

    std::unique_ptr<Ui::TfrmAbout> ui;
    QString FFilename;
    QPointer<TMSConnection> FConnection;
    int iSortColumn = 0;
    bool bSortDescending = false;
};

// The about box while it is shown.
extern TfrmAbout* frmAbout;

// Shows the about box modally and frees it afterwards, also after an error.
void ShowAboutBox();
