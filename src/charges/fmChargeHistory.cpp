/*
 * Shows the recorded changes of one charge in a nine-column grid, one row per entry. The
 * constructor reads the entries and the names they refer to once, through the charge-history
 * helpers, fills each row through AddEntry and then sizes and centres the window. Each cell shows
 * its value on one line, and the cell's hint shows the whole value.
 */
#include "charges/fmChargeHistory.h"

#include "ui_fmChargeHistory.h"

#include "charges/utChargeHistory.h"

#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QLocale>

namespace {

// The order must match the cells built in AddEntry.
const QStringList kColumns{QStringLiteral("Date/Time"), QStringLiteral("User"),      QStringLiteral("Computer"),
                           QStringLiteral("Program"),   QStringLiteral("Item"),      QStringLiteral("Action"),
                           QStringLiteral("Field"),     QStringLiteral("Old Value"), QStringLiteral("New Value")};

// The system's short date and time, with the seconds: changes come seconds apart.
QString TimeText(const QDateTime& AUtc) {
    const QLocale locale = QLocale::system();
    QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    // A format that already shows seconds is left alone; otherwise, for example, "h:mm AP" becomes
    // "h:mm:ss AP".
    if (!format.contains(u's'))
        format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    // Times are stored in UTC and shown in the computer's local time.
    return locale.toString(AUtc.toLocalTime(), format);
}

// A value in one line of the grid; the cell's hint shows it whole.
QTableWidgetItem* Cell(const QString& AText) {
    // Line breaks become spaces and carriage returns are dropped, so "a\r\nb" shows as "a b".
    auto* item = new QTableWidgetItem(QString(AText).replace(u'\n', u' ').remove(u'\r'));
    // As plain text: a hint would take a value that looks like markup for markup.
    item->setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(AText.toHtmlEscaped()));
    return item;
}

}  // namespace

TfrmChargeHistory::TfrmChargeHistory(TMSConnection& AConnection, int AChargeNum, const QString& AChargeNumber,
                                     QWidget* AOwner)
    : TBvlThemeForm(AOwner), ui(std::make_unique<Ui::TfrmChargeHistory>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowTitle(QStringLiteral("History of Charge # ") + AChargeNumber);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    const QList<TChargeHistoryEntry> entries = ReadChargeHistory(AConnection, {AChargeNum, {}, {}});
    const TChargeHistoryNames names = ReadChargeHistoryNames(AConnection, entries);
    ui->grdHistory->setColumnCount(int(kColumns.size()));
    ui->grdHistory->setHorizontalHeaderLabels(kColumns);
    // The rows exist before filling, so that AddEntry can place items by row index.
    ui->grdHistory->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row)
        AddEntry(row, entries.at(row), names);
    // Zero entries reads "0 changes".
    ui->lblCount->setText(entries.size() == 1 ? QStringLiteral("1 change")
                                              : QStringLiteral("%1 changes").arg(entries.size()));
    AfterConstruction();
    FitColumns();
    // Centring comes after FitColumns, so it uses the final width.
    CenterOnScreen();
}

TfrmChargeHistory::~TfrmChargeHistory() = default;

// Sized once the window has its font: every column shows its values whole,
// but a long value is cut at a width that leaves room for the others.
void TfrmChargeHistory::FitColumns() {
    QTableWidget* grid = ui->grdHistory;
    grid->resizeColumnsToContents();
    // With an average character width of 7 pixels, no column is wider than 280 pixels.
    const int longest = fontMetrics().averageCharWidth() * 40;
    int total = 0;
    for (int column = 0; column < grid->columnCount(); ++column) {
        grid->setColumnWidth(column, qMin(grid->columnWidth(column), longest));
        total += grid->columnWidth(column);
    }
    // The scroll bar's width is counted whether or not it shows, so the last column stays visible
    // when the rows overflow.
    const int frame = grid->frameWidth() * 2 + grid->verticalScrollBar()->sizeHint().width() +
                      layout()->contentsMargins().left() + layout()->contentsMargins().right();
    const int available = screen()->availableGeometry().width() * 9 / 10;
    // For example, columns of 900 pixels plus a frame of 40 on a 1920-pixel screen give 940,
    // inside the limit of 1728; the window never shrinks below its current width.
    resize(qBound(width(), total + frame, available), height());
}

// The old and new values are turned into text with the names read once for all entries, so no cell
// reads the database.
void TfrmChargeHistory::AddEntry(int ARow, const TChargeHistoryEntry& AEntry, const TChargeHistoryNames& ANames) {
    const QString cells[] = {TimeText(AEntry.ChangedAt),
                             AEntry.UserName,
                             AEntry.ComputerName,
                             AEntry.ProgramName,
                             ChargeHistoryTableCaption(AEntry.TableName),
                             ChargeHistoryActionCaption(AEntry.Action),
                             ChargeHistoryFieldCaption(AEntry.TableName, AEntry.ColumnName),
                             ChargeHistoryDisplayText(AEntry, AEntry.OldValue, ANames),
                             ChargeHistoryDisplayText(AEntry, AEntry.NewValue, ANames)};
    for (int column = 0; column < int(std::size(cells)); ++column)
        ui->grdHistory->setItem(ARow, column, Cell(cells[column]));
}
