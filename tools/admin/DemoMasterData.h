#pragma once

#include <QByteArray>

class TMSConnection;

// The demo agency's logo and its next-number counters, within the caller's
// transaction; the demo agency (CHPD) must be there already.
void LoadDemoMasterData(TMSConnection& Connection);

// The demo agency's logo: a badge drawn here, as JPEG bytes.
QByteArray DemoLogoJpeg();
