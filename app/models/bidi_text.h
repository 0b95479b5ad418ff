#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

// Texts with their reading direction kept by the widget that shows them, not by
// invisible characters inside them.
namespace bidi_text {

// The text without the invisible direction characters (the marks U+200E and
// U+200F, the embeddings and overrides U+202A-U+202E and the isolates
// U+2066-U+2069) and without the zero width space U+200B and the word joiner
// U+2060 that a label puts in to guide its line breaks: what a user who selects
// and copies a value must get, so that a copied password or code works where it
// is pasted.
QString withoutMarks(const QString &text);

// True when the text holds no right-to-left letter but a left-to-right letter or
// a digit: a code, an e-mail address, a password, a phone number or a date, which
// reads left to right as a whole wherever it stands.
bool readsLeftToRight(QStringView text);

// A code inside a text: the start and length of a word that holds no
// right-to-left letter but a Latin letter or a digit, joined by a hyphen, a
// slash, a point or the like ("WH-RYD-BLDG-1001", "PI-2026/07", "1001-B").
// Brackets and sentence marks around the word are not part of it; an ellipsis
// at its end is, and makes a cut Latin word a code too. A word longer than 48
// characters is no code, nor one that holds direction marks or isolates (its
// writer has set its direction). A code reads as one left-to-right run: it is
// never broken between lines, and in a right-to-left line its pieces keep
// their order.
struct Run {
    qsizetype start = 0;
    qsizetype length = 0;
};
QList<Run> codeRuns(QStringView text);

// The whole value around a word a double-click selected: the toolkit stops a
// word at a hyphen or a point, so a code ("Kv-48271"), an amount ("-320.5") or
// a phone number would be selected and copied in half. The value is, in this
// order: the content of the direction isolate the word stands in (how a value
// is put into Arabic text), else the run between spaces and direction marks
// around the word without the brackets and sentence marks that close it, and
// a number goes on over single spaces to the numbers beside it
// ("+966 50 123 4567"). Gives the word itself back when it is not inside
// the text.
Run valueAround(QStringView text, Run word);

// Calls `visit` with the bidirectional class of each character in order (a
// surrogate pair as one character) until it returns false. Read in place: a
// text may be long, and most readers stop at their first letter.
template<typename Visit>
void eachDirection(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!visit(QChar::direction(c)))
            return;
    }
}

} // namespace bidi_text
