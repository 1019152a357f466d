/*
 * Builds a login overlay from the [SQL] Username and Password of an INI file. The empty Integrated
 * Security value makes the overlay remove that key from the base string.
 */
#include "config/SqlLoginOverlay.h"

#include "config/IniFile.h"

QString SqlLoginOverlay(const QString& AConfigFilename) {
    const TIniFileReader ini = TIniFileReader::FromFile(AConfigFilename);
    return QStringLiteral("Integrated Security=;User ID=") +
           ini.ReadString(QStringLiteral("SQL"), QStringLiteral("Username"), QString()) +
           QStringLiteral(";Password=") +
           ini.ReadString(QStringLiteral("SQL"), QStringLiteral("Password"), QString());
}
