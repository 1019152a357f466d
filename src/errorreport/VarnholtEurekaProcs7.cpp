#include "errorreport/VarnholtEurekaProcs7.h"

namespace {

const QString kUnknown = QStringLiteral("UNKNOWN");

QStringList& NotReported() {
    static QStringList classes;
    return classes;
}

} // namespace

TErrorReportIdentity& ErrorReportIdentity() {
    static TErrorReportIdentity identity{{QStringLiteral("VHUserName"), QStringLiteral("VHAgencyName")},
                                         {kUnknown, kUnknown},
                                         kUnknown};
    return identity;
}

const QStringList& NotReportedClasses() {
    return NotReported();
}

void RegisterNotReportedClass(const QString& AClassName) {
    if (!NotReported().contains(AClassName))
        NotReported().append(AClassName);
}
