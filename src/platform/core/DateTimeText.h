#pragma once

#include <QDateTime>
#include <QString>

// A moment as the user's locale writes it: short date, a blank, long time
// without the zone name.
QString ShortDateLongTime(const QDateTime& ATime);
