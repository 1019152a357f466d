/*
 * Presents a data source's dataset as a read-only table model. SetDataSource and Relink follow
 * whichever dataset the source links, connect its row signals, and finish with Reset. Each row
 * signal becomes the matching begin/end insert, remove or change notification, and any signal that
 * does not fit the current row count falls back to a full Reset. While an insert or remove is
 * being announced, the dataset already holds its new rows but views still ask by the old layout,
 * so data maps each view row through SourceRow using FPending and FPendingRow. FApplying stays
 * true throughout each reset, insert and remove.
 */
#include "platform/ui/DBGridModel.h"

#include "platform/dac/DataSet.h"
#include "platform/dac/Values_p.h"
#include "platform/ui/DataSource.h"

#include <QBrush>
#include <QScopedValueRollback>

TDBGridModel::TDBGridModel(QObject* AParent) : QAbstractTableModel(AParent) {}

void TDBGridModel::SetDataSource(TDataSource* ADataSource) {
    if (ADataSource == FDataSource)
        return;
    if (FDataSource)
        disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = ADataSource;
    if (ADataSource) {
        connect(ADataSource, &TDataSource::DataSetChanged, this, &TDBGridModel::Relink);
        // When the source is deleted, Relink runs again; FDataSource, a QPointer, then reads null,
        // so the model drops its dataset.
        connect(ADataSource, &QObject::destroyed, this, &TDBGridModel::Relink);
    }
    Relink();
}

void TDBGridModel::SetColumns(const QList<TDBGridColumn>& AColumns) {
    FColumns = AColumns;
    Reset();
}

void TDBGridModel::SetRowColor(TRowColorEvent AHandler) {
    FRowColor = std::move(AHandler);
    // Only the text colour depends on the handler, so only ForegroundRole is announced; with no
    // rows there is nothing to repaint.
    if (FRows > 0)
        emit dataChanged(index(0, 0), index(FRows - 1, columnCount() - 1), {Qt::ForegroundRole});
}

void TDBGridModel::Relink() {
    TCustomDADataSet* dataSet = FDataSource ? FDataSource->LinkedDataSet() : nullptr;
    if (dataSet != FDataSet) {
        if (FDataSet)
            disconnect(FDataSet, nullptr, this, nullptr);
        FDataSet = dataSet;
        if (dataSet) {
            connect(dataSet, &TCustomDADataSet::RowsReset, this, &TDBGridModel::Reset);
            connect(dataSet, &TCustomDADataSet::RowsFetched, this, &TDBGridModel::AppendRows);
            connect(dataSet, &TCustomDADataSet::RowInserted, this, &TDBGridModel::InsertRow);
            connect(dataSet, &TCustomDADataSet::RowRemoved, this, &TDBGridModel::RemoveRow);
            connect(dataSet, &TCustomDADataSet::RowChanged, this, &TDBGridModel::ChangeRow);
            connect(dataSet, &TCustomDADataSet::CurrentRowChanged, this, &TDBGridModel::CurrentRowChanged);
            // Typing into a bound control changes the row being edited, which the grid shows.
            connect(dataSet, &TCustomDADataSet::FieldChanged, this, [this] {
                // Only edits of the row being edited repaint; the model row is RecNo()-1, so RecNo
                // 3 repaints row 2.
                if (FDataSet->State() == dsEdit)
                    ChangeRow(FDataSet->RecNo() - 1);
            });
        }
    }
    // Reset runs even when the dataset is unchanged, so a DataSetChanged for the same dataset
    // still rebuilds the columns and row count.
    Reset();
}

void TDBGridModel::Reset() {
    // QScopedValueRollback restores the previous value on return, so FApplying stays true while
    // views react inside begin/endResetModel.
    const QScopedValueRollback applying(FApplying, true);
    beginResetModel();
    ResolveColumns();
    // Only rows the dataset has already fetched are counted; later rows arrive through AppendRows.
    FRows = FDataSet ? FDataSet->FetchedCount() : 0;
    FPending = TPending::None;
    endResetModel();
}

void TDBGridModel::ResolveColumns() {
    FShown.clear();
    auto show = [this](const QString& AName, const TField* AField, int AWidth, const QString& ATitle,
                       const TCellTextEvent& ACellText) {
        TShownColumn column;
        column.Field = AField ? AField->Index() : -1;
        // The column's own width wins, then the field's display width, then 10; the title likewise
        // falls back to the display label, then the name. A column "Total" with width 0 and no
        // such field gets width 10 and title "Total".
        column.Width = AWidth > 0 ? AWidth : AField ? AField->DisplayWidth() : 10;
        column.Title = !ATitle.isEmpty() ? ATitle : AField ? AField->DisplayLabel() : AName;
        column.Numeric = AField && (AField->DataType() == ftInteger || AField->DataType() == ftFloat);
        column.CellText = ACellText;
        FShown.push_back(column);
    };
    // Configured columns are kept even without a matching field (Field -1, empty cells), so shown
    // columns match FColumns index for index.
    if (!FColumns.isEmpty()) {
        for (const TDBGridColumn& c : FColumns)
            show(c.FieldName, FDataSet ? FDataSet->FindField(c.FieldName) : nullptr, c.Width, c.Title, c.CellText);
        return;
    }
    for (int i = 0, n = FDataSet ? FDataSet->FieldCount() : 0; i < n; ++i)
        if (const TField* field = FDataSet->Fields(i); field->Visible())
            show(field->FieldName(), field, 0, QString(), {});
}

void TDBGridModel::InsertRow(int ARow) {
    // An insert may land at FRows (the end); any other position outside the rows means the model
    // and dataset disagree, so everything is reset.
    if (ARow < 0 || ARow > FRows) {
        Reset();
        return;
    }
    const QScopedValueRollback applying(FApplying, true);
    // Pending only during beginInsertRows, when views still use the old count: inserting at 2,
    // view row 2 reads dataset row 3.
    FPending = TPending::Insert;
    FPendingRow = ARow;
    beginInsertRows(QModelIndex(), ARow, ARow);
    FPending = TPending::None;
    ++FRows;
    endInsertRows();
}

void TDBGridModel::AppendRows(int AFirst, int ALast) {
    // Fetched rows must start exactly at the current end: with 50 rows, 50..99 gives 100 rows; a
    // gap, overlap or empty range resets.
    if (AFirst != FRows || ALast < AFirst) {
        Reset();
        return;
    }
    const QScopedValueRollback applying(FApplying, true);
    beginInsertRows(QModelIndex(), AFirst, ALast);
    FRows = ALast + 1;
    endInsertRows();
}

void TDBGridModel::RemoveRow(int ARow) {
    if (ARow < 0 || ARow >= FRows) {
        Reset();
        return;
    }
    const QScopedValueRollback applying(FApplying, true);
    // During beginRemoveRows the row is already gone: removing 4, view row 4 reads nothing and
    // view row 5 reads dataset row 4.
    FPending = TPending::Remove;
    FPendingRow = ARow;
    beginRemoveRows(QModelIndex(), ARow, ARow);
    FPending = TPending::None;
    --FRows;
    endRemoveRows();
}

void TDBGridModel::ChangeRow(int ARow) {
    // No role list, so every role of the row is refreshed.
    if (ARow >= 0 && ARow < FRows && !FShown.empty())
        emit dataChanged(index(ARow, 0), index(ARow, columnCount() - 1));
}

int TDBGridModel::SourceRow(int ARow) const {
    switch (FPending) {
    case TPending::Insert:
        return ARow >= FPendingRow ? ARow + 1 : ARow;
    case TPending::Remove:
        return ARow == FPendingRow ? -1 : ARow > FPendingRow ? ARow - 1 : ARow;
    case TPending::None:
        break;
    }
    return ARow;
}

int TDBGridModel::rowCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : FRows; }

int TDBGridModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : int(FShown.size());
}

QVariant TDBGridModel::data(const QModelIndex& AIndex, int ARole) const {
    // IndexIsValid also checks that row and column are in range, so FShown is indexed safely
    // below.
    if (!checkIndex(AIndex, CheckIndexOption::IndexIsValid) || !FDataSet)
        return QVariant();
    const int row = SourceRow(AIndex.row());
    const TShownColumn& column = FShown[size_t(AIndex.column())];
    // The row being removed shows nothing in any role.
    if (row < 0)
        return QVariant();
    switch (ARole) {
    case Qt::DisplayRole: {
        if (column.Field < 0)
            return QString();
        const QVariant value = FDataSet->RowValue(row, column.Field);
        // The column's CellText handler formats the value when set; otherwise DacValues::AsString
        // does.
        return column.CellText ? column.CellText(value) : DacValues::AsString(value);
    }
    case Qt::ForegroundRole:
        if (FRowColor)
            if (const QColor color = FRowColor(FDataSet, row); color.isValid())
                return QBrush(color);
        return QVariant();
    case Qt::TextAlignmentRole:
        // Integer and float columns are right-aligned; all others left.
        return QVariant::fromValue(Qt::AlignVCenter | (column.Numeric ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return QVariant();
    }
}

QVariant TDBGridModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= columnCount())
        return QVariant();
    if (ARole == Qt::DisplayRole)
        return FShown[size_t(ASection)].Title;
    if (ARole == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& AIndex) const {
    // No ItemIsEditable flag, so the view never opens an editor.
    return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
