#pragma once

#include "platform/ui/DBGridModel.h"

#include <QFontMetrics>
#include <QTableView>

// A read-only grid over a data source: whole-row selection that follows the
// dataset's current row, and a click or key that selects a row moves the
// dataset there. Column widths are in characters of the grid's font.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* AParent = nullptr);

    TDataSource* DataSource() const { return FModel->DataSource(); }
    void SetDataSource(TDataSource* ADataSource) { FModel->SetDataSource(ADataSource); }
    void SetColumns(const QList<TDBGridColumn>& AColumns);
    void SetRowColor(TRowColorEvent AHandler) { FModel->SetRowColor(std::move(AHandler)); }
    TDBGridModel* GridModel() const { return FModel; }
    // The column that takes the width the others leave in the grid; -1: none does.
    int StretchColumn() const { return FStretchColumn; }
    void SetStretchColumn(int AColumn);
    // The width a column needs for its characters and its title in the grid's font.
    int NeededWidth(int AColumn) const;
    // Width of one character of the texts a grid shows (capitals and digits).
    static int CharWidth(const QFontMetrics& AMetrics);
    // Room a cell leaves beside its text.
    int CellMargin() const;

    // Ctrl+Delete deletes the current row once the user confirms "Delete record?".
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool AValue) { FAllowDelete = AValue; }

protected:
    void currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    bool viewportEvent(QEvent* AEvent) override;

private:
    void ShowDataSetRow(int ARow);
    // Puts the current row and the selection back on the dataset's row where they left it.
    void KeepSelectionOnDataSetRow();
    // Column widths from their characters, row and title heights from the font.
    void ApplyMetrics();
    // Gives the stretch column what the other columns leave of the grid's width.
    void FillWidth();
    void DeleteCurrentRow();
    // Shows the full text of a cell as a hint when the column cuts it short.
    bool ShowCellHint(QEvent* AEvent);

    TDBGridModel* FModel;
    bool FAllowDelete = false;
    bool FFollowing = false;  // the selection is being moved to the dataset's row
    QList<int> FUserWidths;   // column widths kept across a reset of the rows
    int FStretchColumn = -1;
};
