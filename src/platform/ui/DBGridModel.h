#pragma once

#include "platform/ui/DataSource.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <functional>
#include <vector>

// The text a cell shows for a value of its column.
using TCellTextEvent = std::function<QString(const QVariant& AValue)>;

// One column of a grid: the field it shows, its width in characters and its title.
struct TDBGridColumn {
    QString FieldName;
    int Width = 0;   // 0: the field's display width
    QString Title;   // empty: the field's display label
    TCellTextEvent CellText = {};  // empty: the value as text
};

// The text colour of one shown row of the dataset, decided from its values
// (read them with DataSet->RowValue); an invalid colour keeps the default.
using TRowColorEvent = std::function<QColor(TCustomDADataSet* DataSet, int ARow)>;

// The rows a data source's dataset shows, as a read-only table. Cells are read
// with RowValue, so painting never moves the dataset; a reset does no work per row.
class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(QObject* AParent = nullptr);

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* ADataSource);
    // The columns shown; none: one column per visible field.
    const QList<TDBGridColumn>& Columns() const { return FColumns; }
    void SetColumns(const QList<TDBGridColumn>& AColumns);
    void SetRowColor(TRowColorEvent AHandler);

    // The dataset the model shows, null when none is linked.
    TCustomDADataSet* DataSet() const { return FDataSet; }
    // Width in characters of a shown column.
    int ColumnWidth(int AColumn) const { return FShown.at(size_t(AColumn)).Width; }
    // True while the model passes on a change of the dataset's rows: the view's
    // current row moves then because of the dataset, not the user.
    bool Applying() const { return FApplying; }

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

signals:
    // The dataset's current row moved (-1 when there is none).
    void CurrentRowChanged(int ARow);

private:
    struct TShownColumn {
        int Field = -1;  // index of the dataset's field; -1 when it has none of that name
        int Width = 0;
        QString Title;
        bool Numeric = false;
        TCellTextEvent CellText;
    };
    // A row change of the dataset being passed on: the dataset already holds
    // it while the views are told it is about to happen.
    enum class TPending { None, Insert, Remove };

    void Relink();
    void Reset();
    void ResolveColumns();
    void InsertRow(int ARow);
    // Rows the dataset read in a later step, at the end.
    void AppendRows(int AFirst, int ALast);
    void RemoveRow(int ARow);
    void ChangeRow(int ARow);
    // The dataset's row shown at ARow while a change is pending; -1 for a removed row.
    int SourceRow(int ARow) const;

    QPointer<TDataSource> FDataSource;
    QPointer<TCustomDADataSet> FDataSet;
    QList<TDBGridColumn> FColumns;
    std::vector<TShownColumn> FShown;
    TRowColorEvent FRowColor;
    int FRows = 0;
    TPending FPending = TPending::None;
    int FPendingRow = -1;
    bool FApplying = false;
};
