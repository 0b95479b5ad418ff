#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QStringList>
#include <QTextLayout>

// Where the characters of a text land on a right-to-left line, as Qt lays it
// out: a number or a date inside Arabic text must read left to right in the
// order it is written, its sign included.
namespace test_support {

// The left edge of the glyph drawn for the character at `index`, or NaN when
// it draws none (a directional mark).
inline qreal glyphX(const QTextLayout &layout, int index)
{
    qreal x = qQNaN();
    for (const QGlyphRun &run : layout.glyphRuns(index, 1))
        for (const QPointF &position : run.positions())
            x = qIsNaN(x) ? position.x() : std::min(x, position.x());
    return x;
}

// The problems with how `part` (each of its occurrences) reads inside `text` on
// a right-to-left line: one line per character drawn out of order.
inline QStringList visualOrderProblems(const QString &text, const QString &part, const QFont &font = QFont())
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QStringList problems;
    if (part.isEmpty() || !text.contains(part))
        return {QStringLiteral("\"%1\" is not in \"%2\"").arg(part, text)};
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) {
        qreal previous = -1e9;
        for (qsizetype i = at; i < at + part.size(); ++i) {
            const qreal x = glyphX(layout, int(i));
            if (qIsNaN(x) || part.at(i - at).isSpace())
                continue;
            if (x < previous)
                problems << QStringLiteral("in \"%1\", \"%2\" of \"%3\" is drawn left of the character before it")
                                .arg(text, part.at(i - at), part);
            previous = x;
        }
    }
    return problems;
}

} // namespace test_support

// Fails unless `part` reads left to right, in order, inside `text`.
#define VERIFY_READS_LEFT_TO_RIGHT(text, part)                                                                \
    do {                                                                                                       \
        const QStringList orderProblems_ = test_support::visualOrderProblems((text), (part));                  \
        QVERIFY2(orderProblems_.isEmpty(), qPrintable(orderProblems_.join(QLatin1Char('\n'))));                \
    } while (false)
