/*
 * Hands PDF bytes to poppler's command-line tools and turns what they print, or the image they
 * write, into values a test can compare. Each query starts its own process through run(), so
 * nothing is kept between calls. A tool that fails leaves a warning and an empty result, which the
 * queries pass on as 0, an empty text or list, or a null image.
 */
#include "pdf_inspect.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace pdf_inspect {
namespace {

// Runs a poppler tool on the PDF written to a temporary file; "{}" in the
// arguments stands for that file. Returns standard output, or a null array.
QByteArray run(const QString &program, QStringList arguments, const QByteArray &pdf)
{
    QTemporaryFile file(QDir::tempPath() + u"/report-XXXXXX.pdf"_s);
    if (!file.open())
        return {};
    file.write(pdf);
    // The tool opens the file by name from another process, so bytes still in our buffer would be
    // missing from what it reads.
    file.flush();
    for (QString &argument : arguments)
        argument.replace(u"{}"_s, file.fileName());
    QProcess process;
    process.start(program, arguments);
    // Waits up to two minutes. The temporary file is deleted when this function returns, so the
    // tool has to be done with it by then.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

QString normalised(const QString &text)
{
    QString out = text.normalized(QString::NormalizationForm_KC);
    static const QRegularExpression marks(u"[\u200e\u200f\u202a-\u202e\u2066-\u2069]"_s);
    out.remove(marks);
    // Comes last: removing a mark that stood between two spaces leaves a double space, which this
    // collapses.
    return out.simplified();
}

int pageCount(const QByteArray &pdf)
{
    const QString info = QString::fromUtf8(run(u"pdfinfo"_s, {u"{}"_s}, pdf));
    static const QRegularExpression pages(u"^Pages:\\s+(\\d+)"_s, QRegularExpression::MultilineOption);
    const auto match = pages.match(info);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString title(const QByteArray &pdf)
{
    const QString info = QString::fromUtf8(run(u"pdfinfo"_s, {u"-enc"_s, u"UTF-8"_s, u"{}"_s}, pdf));
    static const QRegularExpression title(u"^Title:\\s+(.*)$"_s, QRegularExpression::MultilineOption);
    const auto match = title.match(info);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString text(const QByteArray &pdf, int page, const QRectF &region)
{
    QStringList arguments{u"-enc"_s, u"UTF-8"_s, u"-f"_s, QString::number(page), u"-l"_s, QString::number(page)};
    // A null region, the default, leaves the crop options out and reads the whole page. Otherwise
    // the edges are rounded to whole points.
    if (!region.isNull()) {
        arguments << u"-x"_s << QString::number(qRound(region.x())) << u"-y"_s << QString::number(qRound(region.y()))
                  << u"-W"_s << QString::number(qRound(region.width())) << u"-H"_s
                  << QString::number(qRound(region.height()));
    }
    // The closing "-" sends the text to standard output, where run() collects it, instead of to a
    // file.
    arguments << u"{}"_s << u"-"_s;
    return normalised(QString::fromUtf8(run(u"pdftotext"_s, arguments, pdf)));
}

QList<Word> words(const QByteArray &pdf)
{
    QList<Word> result;
    QXmlStreamReader xml(run(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, u"-bbox"_s, u"{}"_s, u"-"_s}, pdf));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"page") {
            // Words carry no page number of their own, so each takes the count of page elements
            // opened before it: the first page is 1.
            ++page;
        } else if (xml.name() == u"word") {
            const auto attributes = xml.attributes();
            const QPointF topLeft(attributes.value(QLatin1StringView("xMin")).toDouble(), attributes.value(QLatin1StringView("yMin")).toDouble());
            const QPointF bottomRight(attributes.value(QLatin1StringView("xMax")).toDouble(), attributes.value(QLatin1StringView("yMax")).toDouble());
            result.append({page, QRectF(topLeft, bottomRight), normalised(xml.readElementText())});
        }
    }
    return result;
}

QList<Font> fonts(const QByteArray &pdf)
{
    QList<Font> result;
    const QStringList lines = QString::fromUtf8(run(u"pdffonts"_s, {u"{}"_s}, pdf)).split(u'\n');
    // Two heading lines; each further line: name type... emb sub uni object id.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // The type can be several words, so the columns are counted from the end. "ABCDEF+Sans CID
        // TrueType Identity-H yes yes yes 12 0" gives 9 fields, and field 9 - 5 = 4 is the "emb"
        // column.
        const QStringList fields = lines[i].split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 6)
            continue;
        QString name = fields.first();
        // A subset prefix is six characters and a plus: "ABCDEF+Sans" becomes "Sans".
        if (name.size() > 7 && name.at(6) == u'+')
            name = name.mid(7);
        result.append({name, fields.at(fields.size() - 5) == u"yes"});
    }
    return result;
}

QImage render(const QByteArray &pdf, int page, int dpi, bool antialias)
{
    QTemporaryDir dir;
    const QString stem = dir.path() + u"/page"_s;
    const QString aa = antialias ? u"yes"_s : u"no"_s;
    run(u"pdftoppm"_s,
        {u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), u"-r"_s, QString::number(dpi), u"-aa"_s, aa,
         u"-aaVector"_s, aa, u"-png"_s, u"-singlefile"_s, u"{}"_s, stem},
        pdf);
    // With -singlefile the tool adds only ".png" to the stem, no page number. The image is loaded
    // here, before the folder is removed.
    return QImage(stem + u".png"_s);
}

int countColour(const QImage &image, QRgb colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        // The mask drops the alpha byte, so only red, green and blue are compared.
        for (int x = 0; x < rgb.width(); ++x)
            count += (line[x] & 0xffffff) == (colour & 0xffffff);
    }
    return count;
}

} // namespace pdf_inspect
