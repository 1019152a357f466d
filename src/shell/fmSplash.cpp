/*
 * Implements the start-up progress window. The constructor sizes the artwork to the image widget
 * and defers FormCreate. FormCreate empties the bar, fills the identity labels from the program
 * file and sets a default of 10 steps. InitializeObjects is the static driver: it optionally
 * creates a window and a busy cursor, sets the step count to the number of items plus one,
 * advances one step before each creation and one more after the last, and then hides the window.
 * Each step processes pending events so the window repaints between the blocking creations.
 */
#include "shell/fmSplash.h"

#include "platform/os/OsServices.h"
#include "platform/ui/BusyCursor.h"
#include "shell/SplashArtwork.h"
#include "shell/VhApplicationInfo.h"
#include "ui_fmSplash.h"

#include <QCoreApplication>

#include <optional>

TfrmSplash::TfrmSplash(QWidget* AOwner) : TBvlStartupForm(AOwner), ui(std::make_unique<Ui::TfrmSplash>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    ui->imgProduct->setPixmap(SplashArtwork(ui->imgProduct->size()));
    AfterConstruction([this] { FormCreate(); });
}

TfrmSplash::~TfrmSplash() = default;

void TfrmSplash::FormCreate() {
    ui->pbarPrimary->setValue(0);
    SetFileName(os::ProgramFileName());
    FMaxSteps = 10;
    xiPrimaryStepCnt = 0;
}

void TfrmSplash::PrimaryStepIt(int iMax, const QString& sCaption) {
    // The identity labels are revealed on the first step only; later steps update just the caption
    // and the bar.
    if (xiPrimaryStepCnt == 0) {
        ui->lblPROGRAM_GROUP->setVisible(true);
        ui->lblMODULE_NAME->setVisible(true);
        ui->lblVERSION_NO->setVisible(true);
        repaint();
    }
    ++xiPrimaryStepCnt;
    ui->lblPrimaryCaption->setText(QStringLiteral("Initializing [") + sCaption.trimmed() +
                                   QStringLiteral("]..."));
    ui->lblPrimaryCaption->repaint();
    // Whole percent, rounded down; a count past iMax keeps the bar full.
    ui->pbarPrimary->setValue(iMax > 0 ? qMin(xiPrimaryStepCnt * 100 / iMax, 100) : 100);
    // Lets the new caption and bar value paint before the caller goes on with the next creation.
    QCoreApplication::processEvents();
}

void TfrmSplash::PrimaryStepIt(const QString& sCaption) {
    PrimaryStepIt(FMaxSteps, sCaption);
}

void TfrmSplash::ShowProgress() {
    ui->pbarPrimary->setVisible(true);
    show();
    repaint();
    ui->lblPrimaryCaption->setVisible(true);
}

void TfrmSplash::InitializeObjects(const QList<TVhCreationItem>& ACreationItems, bool AShowSplash) {
    if (ACreationItems.isEmpty())
        return;
    // Declared in this order so that the cursor is restored before the window is freed.
    std::unique_ptr<TfrmSplash> splash;
    std::optional<TBusyCursor> busy;
    if (AShowSplash) {
        splash = std::make_unique<TfrmSplash>();
        busy.emplace();
        splash->ShowProgress();
        // The extra step makes the bar end full. With 3 items the maximum is 4, so the bar shows
        // 25, 50 and 75 before each creation and 100 after the last.
        splash->SetMaxSteps(int(ACreationItems.size()) + 1);
    }
    for (const TVhCreationItem& item : ACreationItems) {
        // Without a window, the objects are still created, just silently.
        if (splash)
            splash->PrimaryStepIt(item.Caption());
        item.CreateObject();
    }
    if (splash) {
        // The final step repeats the last item's caption.
        splash->PrimaryStepIt(ACreationItems.last().Caption());
        splash->hide();
    }
}

void TfrmSplash::SetModuleName(const QString& AValue) {
    FModuleName = AValue;
    ui->lblMODULE_NAME->setText(AValue);
}

void TfrmSplash::SetProgramGroup(const QString& AValue) {
    FProgramGroup = AValue;
    ui->lblPROGRAM_GROUP->setText(AValue);
}

void TfrmSplash::SetFileName(const QString& AValue) {
    FFileName = AValue;
    // The version information is pointed at the new file before the labels read from it.
    FVersionInfo.SetFilePath(AValue);
    const TVhApplicationInfo& info = VhApplicationInfo();
    SetModuleName(info.LongGroupName().isEmpty() ? FVersionInfo.ProductName() : info.LongGroupName());
    SetProgramGroup(info.LongName().isEmpty() ? FVersionInfo.FileDescription() : info.LongName());
    ui->lblVERSION_NO->setText(QStringLiteral("Version ") + FVersionInfo.FileVersion());
}
