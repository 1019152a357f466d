#pragma once

#include <QPixmap>
#include <QSize>

// The product artwork of the progress window, drawn to the given size: a pale
// banner that leaves its top left free for the program's name.
QPixmap SplashArtwork(const QSize& ASize);
