#include "db/VhServerRoutines.h"

#include "db/VhUniqueID.h"
#include "platform/dac/Engine.h"

void RegisterVhServerRoutines() {
    static const bool registered = [] {
        TDacEngine::RegisterSqlFunction(QStringLiteral("fnvh_GetUniqueID"), 0,
                                        [](const QVariantList&) { return QVariant(NewUniqueKey()); });
        TDacEngine::RegisterSqlFunction(QStringLiteral("fnvh_GetUniqueID"), 1, [](const QVariantList& Args) {
            return Args.at(0).isNull() ? QVariant() : QVariant(GuidToUniqueKey(Args.at(0).toString()));
        });
        return true;
    }();
    (void)registered;
}
