/*
 * Dataset helpers for the data modules. They reopen datasets with new parameter values, change a
 * query's sort clause only when it really differs, reread a dataset and return to its row by
 * UniqueKey, and read one value through a throwaway query. ReopenWithParams splits the names once
 * with SplitCommaText and reopens each dataset through ReopenOne. The global VhDBLibBusyCursor is
 * read when a utility starts and decides whether TOptionalBusyCursor shows the hourglass for that
 * call.
 */
#include "db/VhDBLib.h"

#include "platform/core/Errors.h"
#include "platform/dac/MSQuery.h"
#include "platform/ui/BusyCursor.h"

#include <memory>
#include <optional>

bool VhDBLibBusyCursor = true;

namespace {

// The hourglass for the length of a utility call, when the switch asks for it.
class TOptionalBusyCursor {
public:
    // The cursor exists only inside the optional, so it goes away with this object, also when the
    // utility throws.
    TOptionalBusyCursor() {
        if (VhDBLibBusyCursor)
            FCursor.emplace();
    }

private:
    std::optional<TBusyCursor> FCursor;
};

void ReopenOne(TCustomDADataSet* ADataSet, const QString& AParamNames, const QStringList& ANames,
               const QVariant& AValue) {
    // A name without its element is refused before the dataset is touched,
    // rather than read as null.
    const QVariantList values = ANames.size() == 1 ? QVariantList() : AValue.toList();
    // E.g. names A,B with the one-element list [1] throws for B before Close, so the dataset keeps
    // its state. Elements past the last name are ignored.
    if (ANames.size() > 1 && values.size() < ANames.size())
        throw Exception(QStringLiteral("No value for parameter '%1'").arg(ANames[values.size()]));
    ADataSet->Close();
    if (ANames.size() == 1) {
        ADataSet->ParamByName(AParamNames)->SetValue(AValue);
    } else {
        for (qsizetype i = 0; i < ANames.size(); ++i)
            ADataSet->ParamByName(ANames[i])->SetValue(values[i]);
    }
    ADataSet->Open();
}

} // namespace

// Commas and every character up to a blank separate names, control characters included, and runs
// of them give no empty name. E.g. `a, "b c",,d` gives a, b c and d, and `"x""y"` gives x"y. A
// quote left open takes the rest of the text.
QStringList SplitCommaText(const QString& AText) {
    QStringList names;
    qsizetype i = 0;
    const auto isSeparator = [](QChar c) { return c == QLatin1Char(',') || c <= QLatin1Char(' '); };
    while (i < AText.size()) {
        while (i < AText.size() && isSeparator(AText[i]))
            ++i;
        if (i >= AText.size())
            break;
        QString name;
        if (AText[i] == QLatin1Char('"')) {
            // A quoted name keeps its blanks and commas; "" stands for one quote.
            for (++i; i < AText.size(); ++i) {
                if (AText[i] == QLatin1Char('"')) {
                    if (i + 1 < AText.size() && AText[i + 1] == QLatin1Char('"')) {
                        name += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += AText[i];
            }
        } else {
            while (i < AText.size() && !isSeparator(AText[i]))
                name += AText[i++];
        }
        names.append(name);
    }
    return names;
}

void ReopenWithParams(TCustomDADataSet* ADataSet, const QString& AParamNames, const QVariant& AValue) {
    ReopenWithParams(TArrayOfTCustomDADataSet{ADataSet}, AParamNames, AValue);
}

void ReopenWithParams(const TArrayOfTCustomDADataSet& ADataSets, const QString& AParamNames,
                      const QVariant& AValue) {
    TOptionalBusyCursor busy;
    QString names = AParamNames;
    // Semicolons become commas so that all three separators work, and the split is done once for
    // all datasets.
    const QStringList split = SplitCommaText(names.replace(QLatin1Char(';'), QLatin1Char(',')));
    for (TCustomDADataSet* dataSet : ADataSets) {
        // Datasets before a null one have already been reopened when this throws.
        if (dataSet == nullptr)
            throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        try {
            ReopenOne(dataSet, AParamNames, split, AValue);
        } catch (Exception& error) {
            error.SetMessage(error.Message() + QStringLiteral("\r\nDataSet: ") + dataSet->Name());
            // throw; keeps the exception's own type, now with the dataset's name in its message.
            throw;
        }
    }
}

QString NormalizeOrderBy(const QString& AText) {
    QString text = AText;
    // Only space characters are removed; tabs and line breaks stay.
    text.remove(QLatin1Char(' '));
    return text.toUpper();
}

void SetOrderBy(TMSQuery* AQuery, const QString& AOrderBy) {
    SetOrderBy(QList<TMSQuery*>{AQuery}, AOrderBy);
}

void SetOrderBy(const QList<TMSQuery*>& AQueries, const QString& AOrderBy) {
    for (TMSQuery* query : AQueries) {
        // An equal clause leaves the query as it is, open with its rows and position.
        if (NormalizeOrderBy(query->OrderBy()) == NormalizeOrderBy(AOrderBy))
            continue;
        const bool wasOpen = query->Active();
        query->Close();
        query->SetOrderBy(AOrderBy);
        if (wasOpen)
            query->Open();
    }
}

void SetOrderFields(TMSTable* ATable, const QString& AFieldNames) {
    ATable->SetOrderFields(AFieldNames);
}

void RefreshKeepingPosition(TCustomDADataSet* ADataSet, const QString& ASQL) {
    TOptionalBusyCursor busy;
    TField* keyField = ADataSet->FindField(QStringLiteral("UniqueKey"));
    const bool wasOpen = ADataSet->Active();
    // The key is read only from an open dataset that has a UniqueKey field. A closed dataset stays
    // closed below, though it still takes the new SQL text.
    const QString key = keyField != nullptr && wasOpen ? keyField->AsString() : QString();
    ADataSet->Close();
    if (!ASQL.isEmpty())
        ADataSet->SetSQL(ASQL);
    if (!wasOpen)
        return;
    ADataSet->Open();
    if (!key.isEmpty())
        ADataSet->Locate(QStringLiteral("UniqueKey"), key);
}

QVariant GetSQLValue(TMSConnection* AConnection, const QString& ASQL, const QVariantList& AValues) {
    std::unique_ptr<TCustomDADataSet> query(AConnection->CreateDataSet(nullptr));
    query->SetReadOnly(true);
    query->SetSQL(ASQL);
    // Values and parameters pair by index up to the shorter count; parameters past the last value
    // get none here.
    for (int i = 0; i < query->ParamCount() && i < AValues.size(); ++i)
        query->Params(i)->SetValue(AValues[i]);
    query->Open();
    if (query->FieldCount() == 0 || query->IsEmpty())
        return QVariant();
    return query->Fields(0)->Value();
}
