/*
 * Serves version information only for this program's own file. A path is checked once, when set,
 * by comparing its canonical path with the running program's. Every item is then read from
 * build-time constants. Items can be asked for by enum or by case-insensitive key name, and the
 * key list's order maps onto the enum's values.
 */
#include "platform/os/VersionInfo.h"

#include "platform/os/OsServices.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace os {

namespace {

// Key names in the order of TVersionItem.
const QStringList kItemNames{
    QStringLiteral("CompanyName"),     QStringLiteral("FileDescription"),
    QStringLiteral("FileVersion"),     QStringLiteral("InternalName"),
    QStringLiteral("LegalCopyright"),  QStringLiteral("LegalTrademarks"),
    QStringLiteral("OriginalFilename"), QStringLiteral("ProductName"),
    QStringLiteral("ProductVersion"),  QStringLiteral("Comments"),
};

const QString kProgramName = QStringLiteral("chargecfg");

// The version information built into this program; empty texts are items it lacks.
QString OwnItem(TVersionItem AItem) {
    switch (AItem) {
    case viCompanyName:
        return QStringLiteral(CHARGECFG_COMPANY_NAME);
    case viFileDescription:
        return QStringLiteral(CHARGECFG_FILE_DESCRIPTION);
    case viFileVersion:
        return QStringLiteral(CHARGECFG_FILE_VERSION);
    case viInternalName:
    case viOriginalFilename:
        return kProgramName;
    case viLegalCopyright:
        return QStringLiteral("Copyright \u00A9 " CHARGECFG_COMPANY_NAME ". All rights reserved.");
    case viProductName:
        return QStringLiteral(CHARGECFG_PRODUCT_NAME);
    case viProductVersion:
        return QStringLiteral(CHARGECFG_PRODUCT_VERSION);
    case viLegalTrademarks:
    case viComments:
        break;
    }
    return {};
}

QString CanonicalPath(const QString& APath) {
    return APath.isEmpty() ? QString() : QFileInfo(APath).canonicalFilePath();
}

} // namespace

TVersionInfo::TVersionInfo(const QString& AFilePath) {
    SetFilePath(AFilePath);
}

void TVersionInfo::SetFilePath(const QString& AFilePath) {
    FFilePath = AFilePath;
    const QString path = CanonicalPath(AFilePath);
    // Both sides are made canonical, so links and relative paths to the program match. A missing
    // file gives an empty canonical path and is ruled out by the first test.
    FHasVersionInfo = !path.isEmpty() && path == CanonicalPath(ProgramFileName());
}

QString TVersionInfo::Item(TVersionItem AItem) const {
    // For the program's own file a lacking item comes back empty from OwnItem. Only any other file
    // reads ValueNotAvailable.
    return FHasVersionInfo ? OwnItem(AItem) : ValueNotAvailable;
}

QString TVersionInfo::ItemByName(const QString& AName) const {
    const auto name = std::find_if(kItemNames.begin(), kItemNames.end(), [&](const QString& item) {
        return item.compare(AName, Qt::CaseInsensitive) == 0;
    });
    const QString value = FHasVersionInfo && name != kItemNames.end()
                              ? OwnItem(TVersionItem(name - kItemNames.begin()))
                              : QString();
    return value.isEmpty() ? ValueNotAvailable : value;
}

} // namespace os
