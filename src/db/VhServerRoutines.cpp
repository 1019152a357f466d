/*
 * Supplies the suite's server routines to SQLite connections, registering them with the engine
 * once per process. They are the two unique-ID functions, the next-number routine defined here and
 * the login routines. GetNextNumber reads its inputs from the routine's parameters and answers
 * through the result parameter and NextNumber.
 */
#include "db/VhServerRoutines.h"

#include "db/VhDBLib.h"
#include "db/VhLoginRoutines.h"
#include "db/VhUniqueID.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/Params.h"

#include <memory>

namespace {

// vhsp_GetNextNumber on SQLite; the engine runs it inside BEGIN IMMEDIATE, so
// no other connection writes between reading the counter and raising it.
void GetNextNumber(TMSConnection& Connection, TParams& Params) {
    const QString type = Params.ParamByName(QStringLiteral("NumberType"))->AsString();
    const QString agency = Params.ParamByName(QStringLiteral("Agency"))->AsString();
    const QString serverKey = Params.ParamByName(QStringLiteral("ServerKey"))->AsString();
    // Every outcome passes through this, so the result code and NextNumber are set together.
    const auto answer = [&Params](int ACode, const QString& AText) {
        Params.ResultParam()->SetValue(ACode);
        Params.ParamByName(QStringLiteral("NextNumber"))->SetValue(AText);
    };
    // The agency is checked first, so a missing agency gives code 2 even when no counter exists
    // either.
    if (GetSQLValue(&Connection, QStringLiteral("SELECT 1 FROM CFGAGNCY WHERE ORG_ABBREV = :Agency"),
                    {agency})
            .isNull()) {
        answer(2, QStringLiteral("Agency %1 does not exist").arg(agency));
        return;
    }
    const std::unique_ptr<TCustomDADataSet> counter(Connection.CreateDataSet(nullptr));
    // The IN list admits the caller's key and the blank one; ORDER BY ServerKey = '' puts false
    // first, so the caller's own counter wins when both exist.
    counter->SetSQL(
        QStringLiteral("SELECT UniqueKey, PREFIX, LASTNUMBER, NUMBERLENGTH FROM CfgNextNumber "
                       "WHERE TYPE = :NumberType AND AGENCY = :Agency AND ServerKey IN (:ServerKey, '') "
                       "ORDER BY ServerKey = '' LIMIT 1"));
    counter->ParamByName(QStringLiteral("NumberType"))->SetValue(type);
    counter->ParamByName(QStringLiteral("Agency"))->SetValue(agency);
    counter->ParamByName(QStringLiteral("ServerKey"))->SetValue(serverKey);
    counter->Open();
    if (counter->IsEmpty()) {
        answer(1, QStringLiteral("No number type %1 for agency %2").arg(type, agency));
        return;
    }
    const qint64 next = counter->FieldByName(QStringLiteral("LASTNUMBER"))->AsLargeInt() + 1;
    const int length = counter->FieldByName(QStringLiteral("NUMBERLENGTH"))->AsInteger();
    const QString digits = QString::number(next);
    // Example: NUMBERLENGTH 6 and LASTNUMBER 999999 give 1000000, seven digits, so code 3 and the
    // counter is left unchanged.
    if (digits.size() > length) {
        answer(3, QStringLiteral("Number type %1 for agency %2 has run out of numbers").arg(type, agency));
        return;
    }
    Connection.ExecSQL(QStringLiteral("UPDATE CfgNextNumber SET LASTNUMBER = :Next WHERE UniqueKey = :Key"),
                       {{QStringLiteral("Next"), next},
                        {QStringLiteral("Key"), counter->FieldByName(QStringLiteral("UniqueKey"))->Value()}});
    // Example: prefix "CH", length 6, next 42 gives "CH000042".
    answer(0,
           counter->FieldByName(QStringLiteral("PREFIX"))->AsString() + digits.rightJustified(length, u'0'));
}

}  // namespace

void RegisterVhServerRoutines() {
    // A function-local static is initialised once, even when threads call this together, so the
    // routines are never registered twice.
    static const bool registered = [] {
        TDacEngine::RegisterSqlFunction(QStringLiteral("fnvh_GetUniqueID"), 0,
                                        [](const QVariantList&) { return QVariant(NewUniqueKey()); });
        // Registered by argument count under one name; a NULL GUID gives NULL.
        TDacEngine::RegisterSqlFunction(QStringLiteral("fnvh_GetUniqueID"), 1, [](const QVariantList& Args) {
            return Args.at(0).isNull() ? QVariant() : QVariant(GuidToUniqueKey(Args.at(0).toString()));
        });
        TDacEngine::RegisterRoutine(QStringLiteral("vhsp_GetNextNumber"), GetNextNumber);
        RegisterVhLoginRoutines();
        return true;
    }();
    (void)registered;
}
