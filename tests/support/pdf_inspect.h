#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// Reads a PDF the way a user's tools would, through poppler-utils, so tests
// judge the bytes and not our own idea of them. Positions are in points from
// the page's top left. Texts are NFKC-normalised (Arabic presentation forms
// become letters, en spaces become spaces), bidi marks dropped, white space
// collapsed.
namespace pdf_inspect {

struct Word {
    int page = 0;        // from 1
    QRectF box;
    QString text;
};

struct Font {
    QString name;        // without the subset prefix
    bool embedded = false;
};

QString normalised(const QString &text);

int pageCount(const QByteArray &pdf);
QString title(const QByteArray &pdf);
// The text of one page, or of a region of it.
QString text(const QByteArray &pdf, int page, const QRectF &region = {});
QList<Word> words(const QByteArray &pdf);
QList<Font> fonts(const QByteArray &pdf);
// One page as an image at `dpi`, without anti-aliasing so that fills and
// lines keep their exact colours.
QImage render(const QByteArray &pdf, int page, int dpi = 72, bool antialias = false);
// Pixels of exactly this colour on the image.
int countColour(const QImage &image, QRgb colour);

} // namespace pdf_inspect
