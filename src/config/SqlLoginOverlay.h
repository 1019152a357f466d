#pragma once

#include <QString>

// The connection-string overlay that makes a data module's connections log in
// with the named SQL login of section "SQL" (keys "Username", "Password") of
// an INI file: "Integrated Security=;User ID=<name>;Password=<password>". A
// missing file or key gives empty values. The result holds the password: it
// goes into a configuration component's overlay and nowhere else.
QString SqlLoginOverlay(const QString& AConfigFilename);
