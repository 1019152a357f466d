/*
 * Paints the progress window's banner into a pixmap of the requested size. A vertical gradient
 * runs from white to pale blue, and three brand-coloured waves lie over it, each lower one more
 * opaque. A shield emblem sits near the top right. Every position is a fraction of the size, so
 * the picture scales with it; only the emblem's margins are fixed pixels.
 */
#include "shell/SplashArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBrand(47, 96, 187);

// The brand colour with the given alpha, from 0 (transparent) to 255 (opaque).
QColor Brand(int AAlpha) {
    QColor colour = kBrand;
    colour.setAlpha(AAlpha);
    return colour;
}

// A wave across the full width whose crest lies at ACrest of the height.
QPainterPath Wave(const QSizeF& ASize, qreal ACrest, qreal ASwing) {
    const qreal w = ASize.width();
    const qreal h = ASize.height();
    QPainterPath path(QPointF(0, h * ACrest));
    // The control points pull the curve ASwing above the crest at 30 % of the width and as far
    // below it at 60 %. The curve ends half a swing high at the right edge. For crest 0.62 and
    // swing 0.12 on a 300-high pixmap, it starts at y 186 and ends at 168. A negative swing
    // mirrors the wave.
    path.cubicTo(w * 0.3, h * (ACrest - ASwing), w * 0.6, h * (ACrest + ASwing), w, h * (ACrest - ASwing / 2));
    // Closing along the bottom edge fills everything below the curve.
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
    return path;
}

// A shield holding three ruled lines: a table of charges under protection.
void DrawEmblem(QPainter& APainter, const QRectF& ABox) {
    const qreal w = ABox.width();
    const qreal h = ABox.height();
    // Four cubic curves run clockwise from the top centre: the right shoulder, down to the point
    // at the bottom, up the left side, and over the left shoulder.
    QPainterPath shield(QPointF(ABox.left() + w / 2, ABox.top()));
    shield.cubicTo(ABox.left() + w * 0.75, ABox.top() + h * 0.08, ABox.right(), ABox.top() + h * 0.08,
                   ABox.right(), ABox.top() + h * 0.12);
    shield.cubicTo(ABox.right(), ABox.top() + h * 0.6, ABox.left() + w * 0.75, ABox.top() + h * 0.85,
                   ABox.left() + w / 2, ABox.bottom());
    shield.cubicTo(ABox.left() + w * 0.25, ABox.top() + h * 0.85, ABox.left(), ABox.top() + h * 0.6,
                   ABox.left(), ABox.top() + h * 0.12);
    shield.cubicTo(ABox.left(), ABox.top() + h * 0.08, ABox.left() + w * 0.25, ABox.top() + h * 0.08,
                   ABox.left() + w / 2, ABox.top());

    QLinearGradient fill(ABox.topLeft(), ABox.bottomRight());
    fill.setColorAt(0, Brand(235));
    fill.setColorAt(1, kBrand.darker(140));
    APainter.setPen(QPen(Qt::white, 3));
    APainter.setBrush(fill);
    APainter.drawPath(shield);

    // The line width grows with the height, at 4.5 % of it, and round caps soften the ends.
    APainter.setPen(QPen(QColor(255, 255, 255, 220), h * 0.045, Qt::SolidLine, Qt::RoundCap));
    const qreal left = ABox.left() + w * 0.27;
    const qreal right = ABox.right() - w * 0.27;
    // Draws three rules at 30, 44 and 58 % of the height. The third starts a tenth of the width
    // further in, leaving room for the dot drawn at its left end.
    for (int row = 0; row < 3; ++row) {
        const qreal y = ABox.top() + h * (0.3 + row * 0.14);
        APainter.drawLine(QPointF(left + (row == 2 ? w * 0.1 : 0), y), QPointF(right, y));
    }
    APainter.setBrush(Qt::white);
    APainter.setPen(Qt::NoPen);
    APainter.drawEllipse(QPointF(left, ABox.top() + h * 0.58), h * 0.03, h * 0.03);
}

} // namespace

QPixmap SplashArtwork(const QSize& ASize) {
    // A new QPixmap's contents are undefined, so the full-size gradient fill has to come before
    // anything else is drawn.
    QPixmap pixmap(ASize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, ASize.height());
    sky.setColorAt(0, Qt::white);
    sky.setColorAt(1, QColor(226, 236, 250));
    painter.fillRect(pixmap.rect(), sky);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand(28));
    painter.drawPath(Wave(ASize, 0.62, 0.12));
    painter.setBrush(Brand(48));
    painter.drawPath(Wave(ASize, 0.74, -0.10));
    painter.setBrush(Brand(90));
    painter.drawPath(Wave(ASize, 0.86, 0.06));

    // The emblem is 56 % of the height tall and 85 % of that wide, placed 24 px from the right
    // edge and 18 px from the top. A 200-high banner gives a box 95.2 wide and 112 tall.
    const qreal side = ASize.height() * 0.56;
    DrawEmblem(painter, QRectF(ASize.width() - side * 0.85 - 24, 18, side * 0.85, side));
    return pixmap;
}
