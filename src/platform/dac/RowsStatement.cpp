/*
 * Holds rows of bound values until Flush writes them. An engine that writes row by row gets one
 * statement, with as many placeholders as the first row has values, run once per row. Any other
 * engine gets one statement joining every row's placeholder group, its numbering carried on across
 * the rows. Any AddValue call drops the parentheses around the groups.
 */
#include "platform/dac/RowsStatement.h"

#include "platform/dac/Engine.h"

#include <QStringList>

void TRowsStatement::AddRow(const QVariantList& AValues) {
    FRows.push_back(AValues);
}

void TRowsStatement::AddValue(const QVariant& AValue) {
    FBare = true;
    FRows.push_back({AValue});
}

// Example: with placeholders numbered ?1, ?2 and so on, AFirst 2 and ACount 2 give "(?3, ?4)".
QString TRowsStatement::Placeholders(int AFirst, int ACount) const {
    QStringList placeholders;
    for (int i = 0; i < ACount; ++i)
        placeholders.append(FEngine->Placeholder(AFirst + i));
    const QString list = placeholders.join(QStringLiteral(", "));
    return FBare ? list : u'(' + list + u')';
}

qint64 TRowsStatement::Flush() {
    if (FRows.empty())
        return 0;
    qint64 affected = 0;
    if (FEngine->WritesRowByRow()) {
        affected = FEngine->ExecuteEach(FHead + Placeholders(0, int(FRows.front().size())) + FTail, FRows);
    } else {
        QStringList lists;
        QVariantList values;
        for (const QVariantList& row : FRows) {
            lists.append(Placeholders(int(values.size()), int(row.size())));
            values += row;
        }
        affected = FEngine->Execute(FHead + lists.join(QStringLiteral(", ")) + FTail, values, nullptr);
    }
    // An exception from the engine leaves the rows held.
    FRows.clear();
    return affected;
}
