#include "models/bidi_text.h"

namespace {

bool isMark(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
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
