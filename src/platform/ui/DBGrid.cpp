/*
 * A read-only table view over a TDBGridModel that keeps the selected row and the dataset's current
 * record in step both ways. Dataset moves arrive through CurrentRowChanged and model resets and
 * are shown by ShowDataSetRow. ShowDataSetRow sets FFollowing so the resulting currentChanged does
 * not move the dataset again. A user move goes from currentChanged to SetRecNo, and
 * KeepSelectionOnDataSetRow pulls the selection back after keys and clicks. Column widths come
 * from the model's character counts and the font, and one optional stretch column fills the rest
 * of the viewport.
 */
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
    // Widths are saved before each reset so the reset handler can put them back.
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
        // RecNo counts from 1 and model rows from 0: record 5 is row 4.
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
        setColumnWidth(i, NeededWidth(i));
    verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    horizontalHeader()->setFixedHeight(horizontalHeader()->fontMetrics().height() + 6);
    FillWidth();
}

int TDBGrid::CharWidth(const QFontMetrics& AMetrics) {
    // The lower-case letters that the font's average width is made of are narrower
    // than the capitals and digits that charges are written in.
    static const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // Rounds the average up: a 36-character sample 250 pixels wide gives (250 + 35) / 36 = 7.
    return (AMetrics.horizontalAdvance(sample) + int(sample.size()) - 1) / int(sample.size());
}

int TDBGrid::NeededWidth(int AColumn) const {
    const int text = FModel->ColumnWidth(AColumn) * CharWidth(fontMetrics()) + CellMargin();
    return qMax(text, horizontalHeader()->sectionSizeHint(AColumn));
}

int TDBGrid::CellMargin() const {
    // The item's text margin on both sides, and the grid line drawn inside the cell.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + (showGrid() ? 1 : 0);
}

void TDBGrid::SetStretchColumn(int AColumn) {
    FStretchColumn = AColumn;
    FillWidth();
}

void TDBGrid::FillWidth() {
    if (FStretchColumn < 0 || FStretchColumn >= FModel->columnCount())
        return;
    int others = 0;
    for (int i = 0; i < FModel->columnCount(); ++i)
        if (i != FStretchColumn)
            others += columnWidth(i);
    // Never narrower than the column needs: a 600-pixel viewport with 450 taken gives 150, unless
    // more is needed.
    setColumnWidth(FStretchColumn, qMax(NeededWidth(FStretchColumn), viewport()->width() - others));
}

void TDBGrid::ShowDataSetRow(int ARow) {
    const QScopedValueRollback following(FFollowing, true);
    // A row outside the model, such as -1 for a closed dataset, clears the selection.
    if (ARow < 0 || ARow >= FModel->rowCount()) {
        selectionModel()->clear();
        return;
    }
    // Keeps the column the user was in, or the first when there is none.
    const QModelIndex target = FModel->index(ARow, qMax(currentIndex().column(), 0));
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

void TDBGrid::currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) {
    QTableView::currentChanged(ACurrent, APrevious);
    TCustomDADataSet* dataSet = FModel->DataSet();
    // Moves made by ShowDataSetRow or while the model is applying, and moves to the record already
    // current, leave the dataset alone.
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
    // Acts only when the current row or its selection differs from the dataset's record.
    if (currentIndex().row() != row || (row >= 0 && !selectionModel()->isRowSelected(row)))
        ShowDataSetRow(row);
}

void TDBGrid::keyPressEvent(QKeyEvent* AEvent) {
    // Ctrl+Delete deletes only when FAllowDelete is set. Other keys move the view, and the
    // selection is then checked against the dataset.
    if (FAllowDelete && AEvent->key() == Qt::Key_Delete && AEvent->modifiers() == Qt::ControlModifier) {
        DeleteCurrentRow();
        return;
    }
    QTableView::keyPressEvent(AEvent);
    KeepSelectionOnDataSetRow();
}

void TDBGrid::DeleteCurrentRow() {
    TCustomDADataSet* dataSet = FModel->DataSet();
    // Nothing is asked for a closed, empty or read-only dataset.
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
    // Also a scroll bar coming or going changes the width there is to fill.
    if (AEvent->type() == QEvent::Resize)
        FillWidth();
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
    // A hint shows only for text wider than its cell, with the same margin as the width
    // calculation; passing the rect hides it once the mouse leaves that cell.
    if (cell.isValid() && fontMetrics().horizontalAdvance(text) + CellMargin() > rect.width())
        QToolTip::showText(help->globalPos(), text, viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}
