#include "charges/fmImportCharges.h"

#include "ui_fmImportCharges.h"

#include "platform/ui/BusyCursor.h"

#include <QDir>
#include <QHeaderView>

namespace {

enum TPlanColumn { pcLine, pcAction, pcCharge, pcLevel, pcDegree, pcDetails };

QTreeWidgetItem* NewItem(QTreeWidget* ATree, int ALine, const QString& AAction, const QStringList& ARest) {
    auto* item = new QTreeWidgetItem(ATree, QStringList{QString::number(ALine), AAction} + ARest);
    item->setTextAlignment(pcLine, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString ActionName(TImportKind AKind) {
    switch (AKind) {
    case TImportKind::New: return QStringLiteral("New");
    case TImportKind::Changed: return QStringLiteral("Change");
    case TImportKind::Skipped: return QStringLiteral("Skip");
    default: return QStringLiteral("Unchanged");
    }
}

QString Shown(const QString& AValue) {
    return AValue.isEmpty() ? QStringLiteral("(empty)") : u'"' + QString(AValue).replace(u'\n', u' ') + u'"';
}

}  // namespace

TfrmImportCharges::TfrmImportCharges(const QString& AFileName, std::function<TImportPlan(TOnExisting)> APlanner,
                                     QWidget* AOwner)
    : TBvlThemeForm(AOwner), ui(std::make_unique<Ui::TfrmImportCharges>()), FPlanner(std::move(APlanner)) {
    ui->setupUi(this);
    ui->lblFile->setText(QStringLiteral("File: ") + QDir::toNativeSeparators(AFileName));
    ui->tvPlan->header()->setStretchLastSection(true);
    connect(ui->btnImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->chkUpdateExisting, &QCheckBox::toggled, this, [this] { ShowPlan(); });
    AfterConstruction([this] { ShowPlan(); });
}

TfrmImportCharges::~TfrmImportCharges() = default;

TOnExisting TfrmImportCharges::OnExisting() const {
    return ui->chkUpdateExisting->isChecked() ? TOnExisting::Update : TOnExisting::Skip;
}

void TfrmImportCharges::ShowPlan() {
    {
        const TBusyCursor busy;
        FPlan = FPlanner(OnExisting());
    }
    QTreeWidget* tree = ui->tvPlan;
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (const TImportRejection& rejection : FPlan.Rejections) {
        QTreeWidgetItem* item =
            NewItem(tree, rejection.Line, QStringLiteral("Rejected"), {QString(), QString(), QString(), rejection.Reason});
        item->setForeground(pcAction, QColor(255, 0, 0));
        // A line may have several reasons, longer than the column is wide.
        item->setToolTip(pcDetails, rejection.Reason);
    }
    for (const TImportAction& action : FPlan.Actions)
        if (action.Kind != TImportKind::Unchanged)
            AddAction(action);
    for (int column = pcLine; column < pcDetails; ++column)
        tree->resizeColumnToContents(column);
    tree->setUpdatesEnabled(true);
    ui->lblSummary->setText(QStringLiteral("%1 new, %2 to change, %3 unchanged, %4 skipped, %5 rejected")
                                .arg(FPlan.Count(TImportKind::New))
                                .arg(FPlan.Count(TImportKind::Changed))
                                .arg(FPlan.Count(TImportKind::Unchanged))
                                .arg(FPlan.Count(TImportKind::Skipped))
                                .arg(FPlan.Rejections.size()));
    const bool importable = FPlan.Rejections.isEmpty() && FPlan.Writes() > 0;
    ui->btnImport->setEnabled(importable);
    ui->btnImport->setDefault(importable);
    ui->lblNote->setText(!FPlan.Rejections.isEmpty()
                             ? QStringLiteral("The file cannot be imported until the rejected lines are corrected. "
                                              "Nothing has been changed.")
                         : importable ? QStringLiteral("Nothing has been changed yet. \"Import\" writes all of it "
                                                       "at once, or nothing.")
                                      : QStringLiteral("The file holds nothing to import."));
}

void TfrmImportCharges::AddAction(const TImportAction& AAction) {
    QTreeWidgetItem* item =
        NewItem(ui->tvPlan, AAction.Line, ActionName(AAction.Kind), {AAction.ChargeNumber, AAction.Level, AAction.Degree});
    if (AAction.Kind == TImportKind::Skipped)
        item->setText(pcDetails, QStringLiteral("exists; %1 values differ").arg(AAction.Changes.size()));
    for (const TImportChange& change : AAction.Changes)
        new QTreeWidgetItem(item, {QString(), QString(), QString(), QString(), QString(),
                                   QStringLiteral("%1: %2 \u2192 %3").arg(change.Column, Shown(change.Old), Shown(change.New))});
    item->setExpanded(AAction.Kind == TImportKind::Changed);
}
