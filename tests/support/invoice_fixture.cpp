/*
 * Draws one fixed invoice and scores how well its words were read back. A single table of lines
 * feeds both the drawing and the list of expected words, so what is printed and what is looked for
 * can't drift apart. The image, PNG and PDF share one painting routine that works in points scaled
 * by the resolution, which keeps their layout alike. Scoring folds expected and recognised words
 * the same way before matching them.
 */
#include "invoice_fixture.h"

#include <QBuffer>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/app_assets.h"

using namespace Qt::StringLiterals;

namespace invoice_fixture {
namespace {

struct Line {
    QString text;
    bool arabic;
    bool bold;
};

const QList<Line> &lines()
{
    static const QList<Line> all = {
        {u"فاتورة شراء"_s, true, true},
        {u"Purchase Invoice"_s, false, true},
        {u"رقم الفاتورة 10452"_s, true, false},
        {u"المورد شركة النور للتجارة"_s, true, false},
        {u"Supplier Alnoor Trading"_s, false, false},
        {u"Date 2024-05-14"_s, false, false},
        {u"الصنف الكمية السعر"_s, true, true},
        {u"سكر 12 45.50"_s, true, false},
        {u"أرز 16 30.25"_s, true, false},
        {u"Rice 20 18.75"_s, false, false},
        {u"الإجمالي 1033.00"_s, true, true},
        {u"Total 1033.00"_s, false, true},
    };
    return all;
}

// Draws the invoice on a page of the painter's device, whose size in device
// pixels is `page` at `dpi` dots per inch.
void paint(QPainter &painter, QSize page, int dpi)
{
    // A point is 1/72 inch: at 200 dpi the 54 point margin is 150 pixels.
    const auto px = [dpi](double points) { return points * dpi / 72.0; };
    const double margin = px(54);
    double y = margin;
    for (const Line &line : lines()) {
        QFont font(app_assets::fontFamily());
        // Set in pixels, so the size follows dpi and not what the device reports; at 200 dpi 16
        // points give 44.4, cut to 44.
        font.setPixelSize(int(px(line.bold ? 20 : 16)));
        font.setBold(line.bold);
        painter.setFont(font);
        const QRectF box(margin, y, page.width() - 2 * margin, px(32));
        QTextOption option(line.arabic ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        option.setTextDirection(line.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        painter.drawText(box, line.text, option);
        y += px(40);
    }
}

QSize a4Pixels(int dpi)
{
    return QSize(qRound(8.27 * dpi), qRound(11.69 * dpi));
}

} // namespace

QStringList words()
{
    QStringList out;
    for (const Line &line : lines())
        out += line.text.split(u' ', Qt::SkipEmptyParts);
    return out;
}

QImage image(int dpi)
{
    QImage out(a4Pixels(dpi), QImage::Format_RGB32);
    out.fill(Qt::white);
    // QImage keeps its resolution in dots per metre: 200 dpi becomes 7874.
    out.setDotsPerMeterX(qRound(dpi / 0.0254));
    out.setDotsPerMeterY(qRound(dpi / 0.0254));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    paint(painter, out.size(), dpi);
    return out;
}

QByteArray png(int dpi)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image(dpi).save(&buffer, "PNG");
    return bytes;
}

QByteArray pdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int dpi = 300;
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // With margins, width() and height() would give just the area inside them, and the layout
    // would differ from the image's.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(dpi);
    {
        // The painter's end at the close of this block finishes the PDF, so it must come before
        // the buffer is closed.
        QPainter painter(&writer);
        painter.setPen(Qt::black);
        paint(painter, QSize(writer.width(), writer.height()), dpi);
    }
    buffer.close();
    return bytes;
}

QString normalised(const QString &word)
{
    QString out;
    for (QChar c : word) {
        switch (c.unicode()) {
        case 0x0623: case 0x0625: case 0x0622: c = QChar(0x0627); break;   // alef with hamza or madda
        case 0x0629: c = QChar(0x0647); break;                               // taa marbuta
        case 0x0649: c = QChar(0x064A); break;                               // alef maqsura
        default: break;
        }
        // Other signs are dropped here, also between digits: "(1,033.00)." becomes "1033.00." and
        // the loop below takes the last dot.
        if (c.isLetterOrNumber() || c == u'.' || c == u'-')
            out += c;
    }
    while (!out.isEmpty() && (out.back() == u'.' || out.back() == u'-'))
        out.chop(1);
    while (!out.isEmpty() && (out.front() == u'.' || out.front() == u'-'))
        out.remove(0, 1);
    return out.toLower();
}

double recall(const QList<Json> &recognised)
{
    QHash<QString, int> seen;
    for (const Json &word : recognised) {
        const auto text = word.find("text");
        if (text != word.end() && text->is_string())
            ++seen[normalised(QString::fromStdString(text->get<std::string>()))];
    }
    const QStringList expected = words();
    int found = 0;
    for (const QString &word : expected) {
        // A word not seen gets a count of 0. Taking one off for each match makes duplicates
        // matter: 1033.00 is printed twice, so reading it once finds at most 31 of the 32 words.
        int &count = seen[normalised(word)];
        if (count > 0) {
            --count;
            ++found;
        }
    }
    return expected.isEmpty() ? 1.0 : double(found) / expected.size();
}

} // namespace invoice_fixture
