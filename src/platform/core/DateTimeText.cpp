#include "platform/core/DateTimeText.h"

#include <QLocale>

QString ShortDateLongTime(const QDateTime& ATime) {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The zone name of the long format says nothing to a user beside the workstation's clock.
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(ATime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(ATime.time(), timeFormat.simplified());
}
