#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include "models/json.h"

// A small supplier invoice drawn with the bundled IBM Plex Sans Arabic face:
// Arabic and English lines with numbers, as a scan would show it. Used by the
// reading tests and the reading benchmark. The fonts must be registered first
// (app_assets::registerFonts).
namespace invoice_fixture {

// The words printed on the invoice, in line order.
QStringList words();

// The invoice on an A4 page, white background, at the given resolution.
QImage image(int dpi = 200);
QByteArray png(int dpi = 200);
// A one-page A4 PDF with the same text as real (embedded) text.
QByteArray pdf();

// A word as the comparison sees it: outer punctuation dropped, Arabic letter
// variants that the engine confuses folded together.
QString normalised(const QString &word);
// The share (0..1) of words() found among the recognised word objects' "text",
// each recognised word counted once.
double recall(const QList<Json> &recognised);

} // namespace invoice_fixture
