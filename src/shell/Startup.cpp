#include "shell/Startup.h"

#include "access/dmAccess.h"
#include "charges/dmCharges.h"
#include "charges/fmCfgChargeEdit.h"
#include "charges/fmCfgChargeList.h"
#include "charges/fmChangeBondAmount.h"
#include "config/VarnholtCfg.h"
#include "mastcfg/dmMastCfg.h"
#include "platform/core/Errors.h"
#include "platform/dac/PreparedSessions.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"
#include "shell/ApplicationObjects.h"
#include "shell/ChargeListHooks.h"
#include "shell/ErrorReporting.h"

#include <QApplication>
#include <QTimer>

namespace {

// The server sessions the start opens: the program settings' lookup, two of
// the master configuration, the charges', and the login's three.
constexpr int kStartSessions = 7;

template <class T>
TVhCreationItem Step(T*& AObjectRef, const char* AName, const char* ACaption) {
    return TVhCreationItem(
        AObjectRef,
        [AName] {
            auto* object = new T();
            object->setObjectName(QString::fromLatin1(AName));
            return object;
        },
        QString::fromLatin1(ACaption), true);
}

// Has the site's server sessions opened ahead, so that their logins overlap the start.
void PrepareSiteSessions() {
    try {
        const TVarnholtIni ini;
        DacPrepareSessions(ini.ConnectionString(), kStartSessions);
    } catch (const std::exception&) {
        // The first module to open the site tells what is wrong with it.
    }
}

} // namespace

bool SiteConfigurationFound() {
    try {
        FindSiteConfigFile();
        return true;
    } catch (const EIniFileException& error) {
        TDialogs::MessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
}

QList<TVhCreationItem> StartupItems() {
    return {
        Step(dtmAccess, "dtmAccess", "Opening Access"),
        Step(dtmMastCfg, "dtmMastCfg", "Opening Master Configuration"),
        Step(dtmCharges, "dtmCharges", "Opening Charges"),
        Step(frmCfgChargeList, "frmCfgChargeList", "Opening Charge List"),
        Step(frmCfgChargeEdit, "frmCfgChargeEdit", "Opening Charge Edit"),
        Step(frmChangeBondAmount, "frmChangeBondAmount", "Running Application"),
    };
}

void RunStartupSteps(const QList<TVhCreationItem>& AItems) {
    TfrmSplash splash;
    splash.ShowProgress();
    for (const TVhCreationItem& item : AItems) {
        splash.PrimaryStepIt(int(AItems.size()), item.Caption());
        item.CreateObject();
    }
}

int RunApplication(const QList<TVhCreationItem>& AItems) {
    int exitCode = 0;
    try {
        QCoreApplication::setApplicationName(QStringLiteral("Charge Configuration"));
        SetChargeListHooks();
        PrepareSiteSessions();
        RunStartupSteps(AItems);
        if (QWidget* mainForm = Application().MainForm()) {
            // Shown from inside the loop, so that its first show can end the loop.
            // Reports kept by earlier runs are offered once the window is up; a
            // show that ends the program leaves the loop before that.
            QTimer::singleShot(0, mainForm, [mainForm] {
                mainForm->show();
                QTimer::singleShot(0, mainForm, OfferKeptErrorReports);
            });
            exitCode = QApplication::exec();
        }
    } catch (const std::exception& error) {
        HandleException(error);
        exitCode = 1;
    }
    Application().FreeAll();
    return exitCode;
}
