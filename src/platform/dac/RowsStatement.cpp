#include "platform/dac/RowsStatement.h"

#include "platform/dac/Engine.h"

void TRowsStatement::AddRow(const QVariantList& AValues) {
    QStringList placeholders;
    for (const QVariant& value : AValues) {
        placeholders.append(FEngine->Placeholder(int(FValues.size())));
        FValues.append(value);
    }
    FRows.append(u'(' + placeholders.join(QStringLiteral(", ")) + u')');
}

void TRowsStatement::AddValue(const QVariant& AValue) {
    FRows.append(FEngine->Placeholder(int(FValues.size())));
    FValues.append(AValue);
}

qint64 TRowsStatement::Flush() {
    if (FRows.isEmpty())
        return 0;
    const qint64 affected = FEngine->Execute(FHead + FRows.join(QStringLiteral(", ")) + FTail, FValues, nullptr);
    FRows.clear();
    FValues.clear();
    return affected;
}
