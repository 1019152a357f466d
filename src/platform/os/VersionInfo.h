#pragma once

#include <QString>

namespace os {

// The text every item of a file without version information reads.
inline const QString ValueNotAvailable = QStringLiteral("Value Not Available");

// The items of a program file's version information, by index.
enum TVersionItem {
    viCompanyName,
    viFileDescription,
    viFileVersion,
    viInternalName,
    viLegalCopyright,
    viLegalTrademarks,
    viOriginalFilename,
    viProductName,
    viProductVersion,
    viComments,
};

// Reads the version information of a program file. Only our own program file
// carries version information on this platform: it is built into the program.
class TVersionInfo {
public:
    explicit TVersionInfo(const QString& AFilePath = QString());

    const QString& FilePath() const { return FFilePath; }
    void SetFilePath(const QString& AFilePath);

    // An item that existing version information lacks reads empty.
    QString Item(TVersionItem AItem) const;
    // An item by its key name ("CompanyName", "DataAccessMethod", ...), ignoring
    // letter case; one that the version information lacks reads ValueNotAvailable.
    QString ItemByName(const QString& AName) const;

    QString FileVersion() const { return Item(viFileVersion); }
    QString ProductName() const { return Item(viProductName); }
    QString FileDescription() const { return Item(viFileDescription); }

private:
    QString FFilePath;
    bool FHasVersionInfo = false;
};

} // namespace os
