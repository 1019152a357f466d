/*
 * Draws a badge logo in code, encodes it as JPEG and stores it for the CHPD agency, then seeds
 * that agency's next-number counters with one multi-row insert, both on the caller's connection.
 * The logo insert selects the agency row, so the agency must exist first.
 */
#include "DemoMasterData.h"

#include "db/VhUniqueID.h"
#include "platform/core/Errors.h"
#include "platform/dac/MSConnection.h"

#include <QBuffer>
#include <QImage>
#include <QPolygonF>
#include <QStringList>
#include <QVariantMap>
#include <QtMath>

namespace {

// The number types the suite's programs ask for, each counted per agency for every server.
struct TNumberType {
    const char* Type;
    const char* Prefix;
    int Length;
};
// Each entry becomes one CfgNextNumber row whose last number starts at 0.
constexpr TNumberType NumberTypes[] = {
    {"ARR", "A", 7},  // arrests
    {"CAS", "", 8},   // offense case numbers
    {"CIT", "C", 7},  // citations
    {"INC", "I", 8},  // calls for service
    {"WAR", "W", 6},  // warrants
};

// A five-pointed star around the centre.
QPolygonF Star(QPointF ACentre, double AOuter, double AInner) {
    QPolygonF star;
    // Ten corners alternate between the outer and inner radius, 36 degrees apart, starting at the
    // top (-90 degrees), so corner 0 is an outer tip.
    for (int point = 0; point < 10; ++point) {
        const double angle = -M_PI / 2 + point * M_PI / 5;
        const double radius = point % 2 == 0 ? AOuter : AInner;
        star << ACentre + QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    return star;
}

}  // namespace

QByteArray DemoLogoJpeg() {
    constexpr int size = 96;
    const QPointF centre(size / 2.0, size / 2.0);
    const QPolygonF star = Star(centre, 30, 12);
    QImage badge(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Each pixel is tested at its centre: pixel (0,0) sits at (0.5,0.5), about 67 from
            // (48,48), and stays white.
            const QPointF pixel(x + 0.5, y + 0.5);
            const double distance = qHypot(pixel.x() - centre.x(), pixel.y() - centre.y());
            QRgb colour = qRgb(255, 255, 255);
            // Inside radius 40 the star is filled on a field, from 40 to 46 a ring, beyond that
            // white.
            if (distance < 40)
                colour = star.containsPoint(pixel, Qt::OddEvenFill) ? qRgb(212, 175, 55) : qRgb(18, 38, 84);
            else if (distance < 46)
                colour = qRgb(212, 175, 55);
            badge.setPixel(x, y, colour);
        }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A failed save becomes an Exception rather than an empty logo.
    if (!badge.save(&buffer, "JPEG", 90))
        throw Exception(QStringLiteral("Cannot write the demo logo as JPEG"));
    return jpeg;
}

void LoadDemoMasterData(TMSConnection& Connection) {
    // When no agency has the abbreviation CHPD the SELECT yields no row and nothing is inserted,
    // without an error.
    Connection.ExecSQL(
        QStringLiteral(
            "INSERT INTO CFGLOGO (UniqueKey, AGENCY, AgencyLogo) "
            "SELECT CAST(:Key AS VARCHAR(22)), UNIQUEKEY, :Logo FROM CFGAGNCY WHERE ORG_ABBREV = 'CHPD'"),
        {{QStringLiteral("Key"), NewUniqueKey()}, {QStringLiteral("Logo"), DemoLogoJpeg()}});
    QStringList rows;
    QVariantMap values;
    for (const TNumberType& type : NumberTypes) {
        // The row count so far names the parameters: the second type gets n = "1" and the row
        // (:Type1, 'CHPD', '', :Prefix1, 0, :Length1, :Key1), each bound from the map below.
        const QString n = QString::number(rows.size());
        rows << QStringLiteral("(:Type%1, 'CHPD', '', :Prefix%1, 0, :Length%1, :Key%1)").arg(n);
        values.insert(QStringLiteral("Type") + n, QString::fromLatin1(type.Type));
        values.insert(QStringLiteral("Prefix") + n, QString::fromLatin1(type.Prefix));
        values.insert(QStringLiteral("Length") + n, type.Length);
        values.insert(QStringLiteral("Key") + n, NewUniqueKey());
    }
    Connection.ExecSQL(
        QStringLiteral("INSERT INTO CfgNextNumber (TYPE, AGENCY, ServerKey, PREFIX, LASTNUMBER, "
                       "NUMBERLENGTH, UniqueKey) VALUES ") +
            rows.join(QStringLiteral(", ")),
        values);
}
