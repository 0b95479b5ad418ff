#include "models/bidi_text.h"

namespace {

bool isMark(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || c == 0x200B || c == 0x2060;
}

} // namespace

QString bidi_text::withoutMarks(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !isMark(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).left(first));
    for (qsizetype i = first; i < text.size(); ++i) {
        if (!isMark(text[i].unicode()))
            out.append(text[i]);
    }
    return out;
}

bool bidi_text::readsLeftToRight(QStringView text)
{
    bool strong = false;
    bool rightToLeft = false;
    eachDirection(text, [&](QChar::Direction direction) {
        switch (direction) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
            rightToLeft = true;
            return false;
        case QChar::DirL:
        case QChar::DirEN:
            strong = true;
            return true;
        default:
            return true;
        }
    });
    return strong && !rightToLeft;
}

namespace {

// A code is short; a longer word without spaces (an address, a pasted link) is
// text that wraps.
constexpr qsizetype codeLength = 48;

// What may open or close a code's word without belonging to it.
bool isFrame(QChar c)
{
    switch (c.category()) {
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
        return true;
    default:
        break;
    }
    // Sentence marks, Latin and Arabic; the ellipsis of a cut code stays with it.
    return QStringView(u".,;:!?\u060C\u061B\u061F\"'").contains(c);
}

} // namespace

QList<bidi_text::Run> bidi_text::codeRuns(QStringView text)
{
    QList<Run> runs;
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        while (at < size && text[at].isSpace())
            ++at;
        qsizetype end = at;
        while (end < size && !text[end].isSpace())
            ++end;
        qsizetype start = at;
        qsizetype stop = end;
        at = end;
        while (start < stop && isFrame(text[start]))
            ++start;
        while (stop > start && isFrame(text[stop - 1]))
            --stop;
        if (stop - start < 3 || stop - start > codeLength)
            continue;
        bool latinOrDigit = false;
        bool joined = false;
        bool rightToLeft = false;
        for (qsizetype i = start; i < stop && !rightToLeft; ++i) {
            const QChar c = text[i];
            if (c.isSurrogate())
                continue;
            // A word with direction marks of its own has its direction set by its writer.
            if (c.category() == QChar::Other_Format) {
                rightToLeft = true;
                break;
            }
            switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
                rightToLeft = true;
                break;
            case QChar::DirL:
            case QChar::DirEN:
                latinOrDigit = true;
                break;
            default:
                // A joiner inside the word, not at its ends.
                joined = joined || (i > start && i + 1 < stop && !c.isLetterOrNumber() && !c.isMark());
                break;
            }
        }
        // A word cut at its end keeps its ellipsis there, joined or not.
        joined = joined || text[stop - 1] == QChar(0x2026);
        if (latinOrDigit && joined && !rightToLeft)
            runs.append({start, stop - start});
    }
    return runs;
}
