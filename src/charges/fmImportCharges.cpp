/*
 * Previews a charge import before anything is written: a tree model builds rows from the plan as
 * the view asks for them, and the dialog shows that model with a summary, a note and the Import
 * button's state. TPlanModel holds a reference to the dialog's FPlan. Its top rows are every
 * rejection, then every action that is not Unchanged, and each action's changes are child rows
 * under it. Toggling the update-existing box makes ChoiceChanged ask the planner for a new plan,
 * and ShowPlan then puts a new model over it. A planner that returns nothing leaves the box, the
 * plan and the view as they were.
 */
#include "charges/fmImportCharges.h"

#include "ui_fmImportCharges.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>

namespace {

// Column positions in the preview, in the order the header titles list them; pcCount is the number
// of columns, not a column.
enum TPlanColumn { pcLine, pcAction, pcCharge, pcLevel, pcDegree, pcDetails, pcCount };

// Changed charges are shown with their changes opened, unless there are so
// many that the user would scroll through them rather than read them.
constexpr int kOpenedChanges = 500;

// What a change shows of a value: enough to tell it, however long the value.
constexpr qsizetype kShownCharacters = 200;

// The Action column's word for a kind; Unchanged, and any kind not named here, falls to the
// default.
QString ActionName(TImportKind AKind) {
    switch (AKind) {
    case TImportKind::New: return QStringLiteral("New");
    case TImportKind::Changed: return QStringLiteral("Change");
    case TImportKind::Skipped: return QStringLiteral("Skip");
    default: return QStringLiteral("Unchanged");
    }
}

// Quotes a value for a change row, with an empty value shown as (empty) rather than as two quotes.
QString Shown(const QString& AValue) {
    if (AValue.isEmpty())
        return QStringLiteral("(empty)");
    // A value over 200 characters keeps its first 200 and gets an ellipsis, so one long value
    // cannot widen the row without bound.
    QString shown = AValue.size() > kShownCharacters ? AValue.left(kShownCharacters) + u'…' : AValue;
    // Line breaks become spaces so the change stays on one row; for example "a\nb" is shown as "a
    // b" in quotes.
    return u'"' + shown.replace(u'\n', u' ') + u'"';
}

// The plan as the preview shows it: the rejected lines, then every charge the
// import writes or skips, each with its changes below it. Rows are made as
// the view asks for them, so a plan of a million lines costs the view little.
class TPlanModel : public QAbstractItemModel {
public:
    // FShown holds plan positions, not rows: with actions [New, Unchanged, Changed], FShown is [0,
    // 2], so Unchanged actions get no row at all.
    TPlanModel(const TImportPlan& APlan, QObject* AParent) : QAbstractItemModel(AParent), FPlan(APlan) {
        for (qsizetype i = 0; i < FPlan.Actions.size(); ++i)
            if (FPlan.Actions.at(i).Kind != TImportKind::Unchanged)
                FShown.append(i);
    }

    // The shown action of a top row; null for a rejection.
    const TImportAction* Action(int ARow) const {
        // Rejections take the first rows, so with 3 rejections, row 5 is FShown[2]; rows 0 to 2
        // give a negative offset and so null.
        const qsizetype shown = ARow - FPlan.Rejections.size();
        return shown < 0 ? nullptr : &FPlan.Actions.at(FShown.at(shown));
    }

    // hasIndex rejects rows and columns outside rowCount and columnCount for AParent, so an
    // invalid request returns an empty index.
    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override {
        if (!hasIndex(ARow, AColumn, AParent))
            return {};
        // A top row's id is 0; a change's is its charge's row + 1.
        return createIndex(ARow, AColumn, AParent.isValid() ? quintptr(AParent.row()) + 1 : 0);
    }

    // Decodes the internal id that index() stores. Top rows have id 0 and no parent, so the change
    // at row 2 under top row 5 carries id 6 and gets parent row 5, column 0.
    QModelIndex parent(const QModelIndex& AChild) const override {
        if (!AChild.isValid() || AChild.internalId() == 0)
            return {};
        return createIndex(int(AChild.internalId() - 1), 0, quintptr(0));
    }

    // Only column 0 of a top row has children, and only when that row is an action; rejections and
    // change rows report none.
    int rowCount(const QModelIndex& AParent = {}) const override {
        if (!AParent.isValid())
            return int(FPlan.Rejections.size() + FShown.size());
        if (AParent.internalId() != 0 || AParent.column() != 0)
            return 0;
        const TImportAction* action = Action(AParent.row());
        return action ? int(action->Changes.size()) : 0;
    }

    // Every row, top or child, has all pcCount columns.
    int columnCount(const QModelIndex& = {}) const override { return pcCount; }

    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override {
        // Must stay in TPlanColumn's order, since the section number indexes this array.
        static const char* const titles[pcCount] = {"Line", "Action", "Charge #", "ACL", "ACD", "Details"};
        if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 || ASection >= pcCount)
            return {};
        return QString::fromLatin1(titles[ASection]);
    }

    QVariant data(const QModelIndex& AIndex, int ARole) const override {
        if (!AIndex.isValid())
            return {};
        // A non-zero internal id marks a change row, which has its own layout.
        if (AIndex.internalId() != 0)
            return ChangeData(AIndex, ARole);
        // Right-aligns line numbers on rejection and action rows alike; change rows returned
        // earlier.
        if (ARole == Qt::TextAlignmentRole && AIndex.column() == pcLine)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        // A null action means the row is a rejection, whose position in Rejections is the row
        // itself.
        const TImportAction* action = Action(AIndex.row());
        return action ? ActionData(*action, AIndex.column(), ARole)
                      : RejectionData(FPlan.Rejections.at(AIndex.row()), AIndex.column(), ARole);
    }

private:
    static QVariant RejectionData(const TImportRejection& ARejection, int AColumn, int ARole) {
        // Only the Action cell of a rejection is red, so rejected lines stand out among the
        // others.
        if (ARole == Qt::ForegroundRole && AColumn == pcAction)
            return QColor(255, 0, 0);
        // A line may have several reasons, longer than the column is wide.
        if (ARole == Qt::ToolTipRole && AColumn == pcDetails)
            return ARejection.Reason;
        if (ARole != Qt::DisplayRole)
            return {};
        switch (AColumn) {
        case pcLine: return QString::number(ARejection.Line);
        case pcAction: return QStringLiteral("Rejected");
        case pcCharge: return ARejection.ChargeNumber;
        case pcLevel: return ARejection.Level;
        case pcDegree: return ARejection.Degree;
        default: return ARejection.Reason;
        }
    }

    // Action rows answer only the display role, so they have no colour and no tooltip.
    static QVariant ActionData(const TImportAction& AAction, int AColumn, int ARole) {
        if (ARole != Qt::DisplayRole)
            return {};
        switch (AColumn) {
        case pcLine: return QString::number(AAction.Line);
        case pcAction: return ActionName(AAction.Kind);
        case pcCharge: return AAction.ChargeNumber;
        case pcLevel: return AAction.Level;
        case pcDegree: return AAction.Degree;
        default:
            // A skipped charge has no change rows shown as edits, so its Details counts the values
            // that differ instead.
            return AAction.Kind == TImportKind::Skipped
                       ? QStringLiteral("exists; %1 values differ").arg(AAction.Changes.size())
                       : QString();
        }
    }

    // Change rows leave every column but Details blank, so the text lines up under the charge's
    // Details.
    QVariant ChangeData(const QModelIndex& AIndex, int ARole) const {
        if (ARole != Qt::DisplayRole)
            return {};
        if (AIndex.column() != pcDetails)
            return QString();
        // The internal id minus 1 is the parent's top row, which has children only when it is an
        // action, so Action() is not null here.
        const TImportChange& change = Action(int(AIndex.internalId() - 1))->Changes.at(AIndex.row());
        // Gives the column name, then the old and the new value, each quoted and cut by Shown().
        return QStringLiteral("%1: %2 \u2192 %3").arg(change.Column, Shown(change.Old), Shown(change.New));
    }

    // The dialog owns the plan; the model only reads it, so a new model must be built whenever
    // FPlan is replaced.
    const TImportPlan& FPlan;
    QList<qsizetype> FShown;  // the actions' positions in the plan
};

}  // namespace

// The plan is moved in and the planner kept for later choices; the first plan is the one for
// updating existing charges.
TfrmImportCharges::TfrmImportCharges(const QString& AFileName, TImportPlan APlan, TPlanner APlanner, QWidget* AOwner)
    : TBvlThemeForm(AOwner),
      ui(std::make_unique<Ui::TfrmImportCharges>()),
      FPlanner(std::move(APlanner)),
      FPlan(std::move(APlan)) {
    ui->setupUi(this);
    ui->lblFile->setText(QStringLiteral("File: ") + QDir::toNativeSeparators(AFileName));
    ui->tvPlan->header()->setStretchLastSection(true);
    // Import and Cancel only close the dialog; the caller reads Plan() and OnExisting() after an
    // accepted close.
    connect(ui->btnImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->chkUpdateExisting, &QCheckBox::toggled, this, &TfrmImportCharges::ChoiceChanged);
    // The first model is set up through AfterConstruction rather than directly in the constructor.
    AfterConstruction([this] { ShowPlan(); });
}

TfrmImportCharges::~TfrmImportCharges() = default;

TOnExisting TfrmImportCharges::OnExisting() const {
    // A checked box means existing charges are updated; unchecked means they are skipped.
    return ui->chkUpdateExisting->isChecked() ? TOnExisting::Update : TOnExisting::Skip;
}

// A plan the user cancels leaves the choice and the plan shown as they were.
void TfrmImportCharges::ChoiceChanged() {
    // The planner gets the choice the box now shows, which is the one the user just picked.
    std::optional<TImportPlan> plan = FPlanner(OnExisting());
    if (!plan) {
        // The blocker keeps the toggle back from emitting toggled, which would run ChoiceChanged
        // again and plan a second time.
        const QSignalBlocker blocker(ui->chkUpdateExisting);
        ui->chkUpdateExisting->toggle();
        return;
    }
    // The new plan replaces the old one before ShowPlan builds a model over it.
    FPlan = std::move(*plan);
    ShowPlan();
}

// Rebuilds the view, the summary, the note and the Import button from FPlan; it runs for the first
// plan and after every new one.
void TfrmImportCharges::ShowPlan() {
    QTreeView* tree = ui->tvPlan;
    // Kept before setModel, since the view then answers with the new model and a new selection
    // model.
    QAbstractItemModel* oldModel = tree->model();
    QItemSelectionModel* oldSelection = tree->selectionModel();
    auto* model = new TPlanModel(FPlan, tree);
    tree->setModel(model);
    // The view's own selection model is replaced by setModel but not deleted by it, so it is
    // deleted here, and only after the new model is in place.
    delete oldSelection;
    delete oldModel;
    // With at most 500 changed charges each is opened; at 501 all stay closed.
    if (FPlan.Count(TImportKind::Changed) <= kOpenedChanges)
        for (int row = 0; row < model->rowCount(); ++row)
            if (const TImportAction* action = model->Action(row); action && action->Kind == TImportKind::Changed)
                tree->expand(model->index(row, 0));
    // The view measures only the rows it shows.
    for (int column = pcLine; column < pcDetails; ++column)
        tree->resizeColumnToContents(column);
    // The summary counts every kind, Unchanged too, although Unchanged actions have no rows.
    ui->lblSummary->setText(QStringLiteral("%1 new, %2 to change, %3 unchanged, %4 skipped, %5 rejected")
                                .arg(FPlan.Count(TImportKind::New))
                                .arg(FPlan.Count(TImportKind::Changed))
                                .arg(FPlan.Count(TImportKind::Unchanged))
                                .arg(FPlan.Count(TImportKind::Skipped))
                                .arg(FPlan.Rejections.size()));
    // Import is possible only with no rejection and at least one write; a file where every charge
    // is unchanged or skipped offers nothing.
    const bool importable = FPlan.Rejections.isEmpty() && FPlan.Writes() > 0;
    ui->btnImport->setEnabled(importable);
    ui->btnImport->setDefault(importable);
    // Rejections take precedence over an empty plan when both hold, since their note says what to
    // correct.
    ui->lblNote->setText(!FPlan.Rejections.isEmpty()
                             ? QStringLiteral("The file cannot be imported until the rejected lines are corrected. "
                                              "Nothing has been changed.")
                         : importable ? QStringLiteral("Nothing has been changed yet. \"Import\" writes all of it "
                                                       "at once, or nothing.")
                                      : QStringLiteral("The file holds nothing to import."));
}
