#include "platform/ui/DBGrid.h"

#include "platform/dac/DataSet.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QToolTip>

TDBGrid::TDBGrid(QWidget* AParent) : QTableView(AParent), FModel(new TDBGridModel(this)) {
    setModel(FModel);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setWordWrap(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(FModel, &TDBGridModel::modelAboutToBeReset, this, [this] {
        FUserWidths.clear();
        for (int i = 0; i < horizontalHeader()->count(); ++i)
            FUserWidths.append(columnWidth(i));
    });
    connect(FModel, &TDBGridModel::modelReset, this, [this] {
        // A refresh keeps the widths the user gave the columns; other columns get theirs.
        if (FUserWidths.size() == FModel->columnCount())
            for (int i = 0; i < FUserWidths.size(); ++i)
                setColumnWidth(i, FUserWidths[i]);
        else
            ApplyMetrics();
        ShowDataSetRow(FModel->DataSet() ? FModel->DataSet()->RecNo() - 1 : -1);
    });
    connect(FModel, &TDBGridModel::CurrentRowChanged, this, &TDBGrid::ShowDataSetRow);
    ApplyMetrics();
}

void TDBGrid::SetColumns(const QList<TDBGridColumn>& AColumns) {
    FModel->SetColumns(AColumns);
    ApplyMetrics();
}

void TDBGrid::ApplyMetrics() {
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < FModel->columnCount(); ++i)
        setColumnWidth(i, FModel->ColumnWidth(i) * metrics.averageCharWidth() + CellMargin());
    verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    horizontalHeader()->setFixedHeight(horizontalHeader()->fontMetrics().height() + 6);
}

int TDBGrid::CellMargin() const {
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

void TDBGrid::ShowDataSetRow(int ARow) {
    const QScopedValueRollback following(FFollowing, true);
    if (ARow < 0 || ARow >= FModel->rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex target = FModel->index(ARow, qMax(currentIndex().column(), 0));
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

void TDBGrid::currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) {
    QTableView::currentChanged(ACurrent, APrevious);
    TCustomDADataSet* dataSet = FModel->DataSet();
    if (FFollowing || FModel->Applying() || !ACurrent.isValid() || !dataSet || !dataSet->Active()
        || ACurrent.row() == dataSet->RecNo() - 1)
        return;
    try {
        const QScopedValueRollback following(FFollowing, true);
        dataSet->SetRecNo(ACurrent.row() + 1);
    } catch (const std::exception& error) {
        // The row being edited could not be posted: the dataset stays, and so does the selection.
        ShowDataSetRow(dataSet->RecNo() - 1);
        HandleException(error);
    }
}

void TDBGrid::KeepSelectionOnDataSetRow() {
    const TCustomDADataSet* dataSet = FModel->DataSet();
    const int row = dataSet && dataSet->Active() ? dataSet->RecNo() - 1 : -1;
    if (currentIndex().row() != row || (row >= 0 && !selectionModel()->isRowSelected(row)))
        ShowDataSetRow(row);
}

void TDBGrid::keyPressEvent(QKeyEvent* AEvent) {
    if (FAllowDelete && AEvent->key() == Qt::Key_Delete && AEvent->modifiers() == Qt::ControlModifier) {
        DeleteCurrentRow();
        return;
    }
    QTableView::keyPressEvent(AEvent);
    KeepSelectionOnDataSetRow();
}

void TDBGrid::DeleteCurrentRow() {
    TCustomDADataSet* dataSet = FModel->DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty() || dataSet->ReadOnly())
        return;
    if (TDialogs::MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, mbOK | mbCancel) != mrOk)
        return;
    try {
        dataSet->Delete();
    } catch (const std::exception& error) {
        HandleException(error);
    }
}

void TDBGrid::changeEvent(QEvent* AEvent) {
    QTableView::changeEvent(AEvent);
    if (AEvent->type() == QEvent::FontChange)
        ApplyMetrics();
}

bool TDBGrid::viewportEvent(QEvent* AEvent) {
    if (AEvent->type() == QEvent::ToolTip)
        return ShowCellHint(AEvent);
    const bool handled = QTableView::viewportEvent(AEvent);
    // A click selects before the view learns that the dataset refused to move there.
    if (dynamic_cast<QMouseEvent*>(AEvent))
        KeepSelectionOnDataSetRow();
    return handled;
}

bool TDBGrid::ShowCellHint(QEvent* AEvent) {
    const auto* help = static_cast<QHelpEvent*>(AEvent);
    const QModelIndex cell = indexAt(help->pos());
    const QString text = cell.data().toString();
    const QRect rect = visualRect(cell);
    if (cell.isValid() && fontMetrics().horizontalAdvance(text) + CellMargin() > rect.width())
        QToolTip::showText(help->globalPos(), text, viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}
