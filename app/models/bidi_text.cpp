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

namespace {

bool isInitiator(QChar c)
{
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2068;
}

constexpr char16_t popIsolate = 0x2069;

// Where a value's run stops: white space and the characters that set a
// direction. The zero width space and the word joiner a label puts inside a
// value to guide its line breaks do not stop it.
bool endsRun(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isNumber(QStringView text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!QStringView(u"+-.,()\u200B\u2060").contains(c))
            return false;
    }
    return digit;
}

} // namespace

bidi_text::Run bidi_text::valueAround(QStringView text, Run word)
{
    const qsizetype size = text.size();
    if (word.start < 0 || word.length <= 0 || word.start + word.length > size)
        return word;
    const qsizetype wordEnd = word.start + word.length;

    // The isolate the word stands in, if any.
    qsizetype open = -1;
    for (qsizetype i = word.start - 1, nested = 0; i >= 0; --i) {
        if (text[i] == QChar(popIsolate)) {
            ++nested;
        } else if (isInitiator(text[i])) {
            if (nested == 0) {
                open = i;
                break;
            }
            --nested;
        }
    }
    if (open >= 0) {
        qsizetype close = -1;
        for (qsizetype j = open + 1, nested = 0; j < size; ++j) {
            if (isInitiator(text[j])) {
                ++nested;
            } else if (text[j] == QChar(popIsolate)) {
                if (nested == 0) {
                    close = j;
                    break;
                }
                --nested;
            }
        }
        if (close >= wordEnd) {
            qsizetype start = open + 1;
            qsizetype end = close;
            while (start < word.start && text[start].isSpace())
                ++start;
            while (end > wordEnd && text[end - 1].isSpace())
                --end;
            return {start, end - start};
        }
    }

    qsizetype start = word.start;
    qsizetype end = wordEnd;
    while (start > 0 && !endsRun(text[start - 1]))
        --start;
    while (end < size && !endsRun(text[end]))
        ++end;
    while (start < word.start && isFrame(text[start]))
        ++start;
    while (end > wordEnd && isFrame(text[end - 1]))
        --end;

    if (isNumber(text.sliced(start, end - start))) {
        // The groups of one number written with spaces between them.
        for (bool grew = true; grew;) {
            grew = false;
            if (start >= 2 && text[start - 1] == u' ' && !endsRun(text[start - 2])) {
                qsizetype from = start - 1;
                while (from > 0 && !endsRun(text[from - 1]))
                    --from;
                if (isNumber(text.sliced(from, start - 1 - from))) {
                    start = from;
                    grew = true;
                }
            }
            if (end + 1 < size && text[end] == u' ' && !endsRun(text[end + 1])) {
                qsizetype to = end + 1;
                while (to < size && !endsRun(text[to]))
                    ++to;
                if (isNumber(text.sliced(end + 1, to - end - 1))) {
                    end = to;
                    grew = true;
                }
            }
        }
        while (start < word.start && isFrame(text[start]))
            ++start;
        while (end > wordEnd && isFrame(text[end - 1]))
            --end;
    }
    return {start, end - start};
}
