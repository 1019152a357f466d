#pragma once

#include "platform/report/ppPages.h"

#include <QString>

class QPainter;
class QPagedPaintDevice;

// Draws a laid-out page on a painter whose device has ADpi dots per inch and
// whose origin is the paper's top left corner.
void ppDrawPage(QPainter& APainter, const TppDocument& ADocument, const TppPage& APage, double ADpi);
// Draws the pages AFirst to ALast (counted from 0) on a paged device, one sheet each.
void ppDrawPages(QPagedPaintDevice& ADevice, const TppDocument& ADocument, int AFirst, int ALast);
// Writes the whole document into the PDF file AFileName.
void ppWritePdf(const TppDocument& ADocument, const QString& AFileName);
