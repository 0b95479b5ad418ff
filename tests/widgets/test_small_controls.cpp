#include <functional>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest>

#include "look_check.h"
#include "models/bidi_text.h"
#include "models/json_read.h"
#include "models/text_format.h"
#include "screenshots.h"
#include "text_work.h"

#include "visual_order.h"
#include "widget_rig.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/search_box.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/controls/status_chip.h"
#include "widgets/controls/tone.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/wrapping_label.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/zv_table.h"
#include "widgets/widgets.h"
#include "widgets/frames/zv_card.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/zv_switch.h"

Q_DECLARE_METATYPE(Tone)
using MakeBlock = std::function<QWidget *(const QString &)>;
Q_DECLARE_METATYPE(MakeBlock)

using namespace Qt::StringLiterals;

namespace {

// An entry that draws its icon at the start side and its label at the far end,
// as the sidebar's entries once did.
class FarLabelButton : public QAbstractButton {
public:
    explicit FarLabelButton(const QString &text)
    {
        setText(text);
        setIcon(icons::icon(u"inventory_2"_s, ZV::ink));
        setFixedSize(216, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawPixmap(QRect(width() - 32, 10, 20, 20), icon().pixmap(20, 20));
        painter.setFont(ZV::bodyMd().font());
        painter.setPen(ZV::ink);
        painter.drawText(rect().adjusted(12, 0, -44, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, text());
    }
};

// The lines a QLabel breaks its shown text into at its width, as it lays them
// out (words wrapped), without the marks the label holds its codes with.
QStringList labelLines(const QLabel *label)
{
    if (!label->wordWrap())
        return {bidi_text::withoutMarks(label->QLabel::text())};
    QTextLayout layout(label->QLabel::text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(label->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        lines << bidi_text::withoutMarks(layout.text().mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

// What is wrong with how `lines` show `code`: a line that ends or starts at one
// of its hyphens, the code neither whole on one line nor that line cut at its
// end, or its pieces out of order when the line is drawn right to left.
QStringList codeProblems(const QStringList &lines, const QString &code)
{
    QStringList problems;
    const QString all = lines.join(u" | "_s);
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'-') || trimmed.endsWith(u'-'))
            problems << u"a line at a hyphen: "_s + all;
    }
    qsizetype holding = -1;
    QString shownPart = code;
    for (qsizetype i = 0; i < lines.size() && holding < 0; ++i) {
        if (lines[i].contains(code))
            holding = i;
        // Cut at its end: its start and the ellipsis, and nothing of it after.
        for (qsizetype kept = code.size() - 1; kept >= 3 && holding < 0; --kept) {
            if (lines[i].contains(code.left(kept) + QChar(0x2026))) {
                holding = i;
                shownPart = code.left(kept) + QChar(0x2026);
            }
        }
    }
    // Lines cut before the code reach it show none of it.
    if (holding < 0 && !all.contains(code.section(u'-', 0, 0)))
        return problems;
    if (holding < 0) {
        problems << u"\"%1\" is neither whole nor cut at its end: %2"_s.arg(code, all);
        return problems;
    }
    const QString tail = code.section(u'-', -1);
    for (qsizetype i = holding + 1; i < lines.size(); ++i) {
        if (lines[i].contains(tail))
            problems << u"a piece of the code on a later line: "_s + all;
    }
    const QString drawn = ElidedLabel::codesIsolated(lines[holding]);
    problems << test_support::visualOrderProblems(drawn, shownPart, ZV::bodyMd().font());
    return problems;
}

QRgb pixelAt(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixel(point);
}

} // namespace

// The small controls of list and detail pages: cell text, chips, cards, tiles,
// info rows and the switch.
class TestSmallControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    // A drop-down filled from an answer shows the choice it still offers and
    // clears one it dropped; with chooseOnly a single item is then chosen.
    void comboChoicesKeepOnlyWhatIsOffered_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("chooseOnly");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("index");
        QTest::newRow("still offered") << u"2"_s << QStringList{u"1"_s, u"2"_s} << false << u"2"_s << 1;
        QTest::newRow("dropped") << u"2"_s << QStringList{u"1"_s, u"3"_s} << false << QString() << -1;
        QTest::newRow("dropped, the only one left chosen") << u"2"_s << QStringList{u"1"_s} << true << u"1"_s << 0;
        QTest::newRow("dropped, one left, not chosen without the flag") << u"2"_s << QStringList{u"1"_s} << false
                                                                        << QString() << -1;
        QTest::newRow("none offered") << u"2"_s << QStringList{} << true << QString() << -1;
        QTest::newRow("nothing chosen, several") << QString() << QStringList{u"1"_s, u"3"_s} << true << QString() << -1;
    }

    void comboChoicesKeepOnlyWhatIsOffered()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, values);
        QFETCH(bool, chooseOnly);
        QFETCH(QString, kept);
        QFETCH(int, index);
        QList<combo_choices::Item> items;
        for (const QString &value : values)
            items.append({u"مخزن "_s + value, value});
        QComboBox box;
        box.addItems({u"قديم"_s, u"آخر"_s});
        QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
        combo_choices::fill(&box, items, chosen, chooseOnly);
        QCOMPARE(chosen, kept);
        QCOMPARE(box.count(), values.size());
        QCOMPARE(box.currentIndex(), index);
        QCOMPARE(changed.size(), 0);
        QString alone = u"2"_s;
        combo_choices::fill(nullptr, items, alone, chooseOnly);
        QCOMPARE(alone, kept);
    }

    void cellTextStyles()
    {
        std::unique_ptr<ElidedLabel> plain(widgets::cellText(u"نص"_s));
        QCOMPARE(plain->maxLines(), 2);
        QCOMPARE(plain->textStyle().weight, 400);
        QCOMPARE(plain->textStyle().color, ZV::body);
        std::unique_ptr<ElidedLabel> strong(widgets::cellText(u"نص"_s, {.strong = true}));
        QCOMPARE(strong->textStyle().weight, 600);
        QCOMPARE(strong->textStyle().color, ZV::ink);
        std::unique_ptr<ElidedLabel> coloured(widgets::cellText(u"نص"_s, {.color = ZV::error, .strong = true}));
        QCOMPARE(coloured->textStyle().color, ZV::error);
        QCOMPARE(coloured->textStyle().weight, 600);
    }

    void elidedLabelCutsAtItsLineLimit()
    {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += u"كلمة "_s;
        ElidedLabel label(text, ZV::bodyMd(), 2);
        QCOMPARE(label.visibleLines(200).size(), 2);
        QVERIFY(label.isElided(200));
        QVERIFY(label.visibleLines(200).constLast().endsWith(QChar(0x2026)));
        QCOMPARE(label.heightForWidth(200), 40);
        label.setMaxLines(0);
        QVERIFY(label.visibleLines(200).size() > 2);
        QVERIFY(!label.isElided(200));
        QCOMPARE(label.heightForWidth(200), int(label.visibleLines(200).size()) * 20);
        ElidedLabel markup(u"<b>x</b>"_s);
        QCOMPARE(markup.visibleLines(400), QStringList{u"<b>x</b>"_s});
        ElidedLabel lines(u"سطر\nسطر آخر"_s, ZV::bodyMd(), 0);
        QCOMPARE(lines.visibleLines(400).size(), 2);
    }

    // A value is one line, cut with an ellipsis and shown whole in the tool tip
    // when the label is too narrow; text breaks between words.
    void elidedLabelNeverBreaksAValueOrAWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");   // empty: one cut line
        QTest::newRow("a date") << text_format::dateOnly(Json("2025-06-02T10:00:00Z")) << 2 << 50 << QStringList();
        QTest::newRow("a phone number") << text_format::ltr(u"+966 50 345 6789"_s) << 2 << 70 << QStringList();
        QTest::newRow("an unmarked date") << u"2025-06-02"_s << 2 << 50 << QStringList();
        QTest::newRow("an id") << u"01012345678"_s << 2 << 60 << QStringList();
        QTest::newRow("an amount") << text_format::ltr(text_format::money(Json(1234567.5))) << 2 << 40 << QStringList();
        QTest::newRow("a code") << text_format::ltr(u"WAH-005"_s) << 2 << 40 << QStringList();
        QTest::newRow("a value in a label without a line limit")
            << text_format::ltr(u"+966 50 345 6789"_s) << 0 << 70 << QStringList();
        QTest::newRow("words") << u"شركة الريان للتوزيع"_s << 2 << 50 << QStringList{u"شركة "_s};
    }

    void elidedLabelNeverBreaksAValueOrAWord()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        ElidedLabel label(text, ZV::bodyMd(), maxLines);
        label.setFixedWidth(width);
        const QStringList shown = label.visibleLines(width);
        QVERIFY2(shown.size() == lines.size() + 1, qPrintable(shown.join(u" | "_s)));
        QCOMPARE(shown.mid(0, lines.size()), lines);
        QVERIFY(label.isElided(width));
        QVERIFY(shown.constLast().contains(QChar(0x2026)));
        QCOMPARE(label.heightForWidth(width), 20 * int(shown.size()));
        QCOMPARE(label.shownToolTip(), text);
        // Wide enough, the value is whole and needs no tool tip.
        label.setFixedWidth(600);
        QVERIFY(!label.isElided(600));
        QCOMPARE(label.shownToolTip(), QString());
        label.setToolTip(u"تلميح"_s);
        QCOMPARE(label.shownToolTip(), u"تلميح"_s);
    }

    // A code joined by hyphens ("WH-RYD-BLDG-1001") is one left-to-right run in
    // every control that wraps text: no line ends inside it, so none of its
    // pieces starts the next line with the hyphen moved to its front, and a
    // code longer than a whole line is that line, cut at its end.
    void aCodeIsNeverBrokenAtItsHyphens_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        const QString place = u"مستودع المنطقة الوسطى %1 الرئيسي"_s;
        const QString longCode = u"WH-RYD-BLDG-1001-NORTH-0007-A"_s;
        for (const char *control : {"cell", "label without a line limit", "table cell", "detail row", "wrapping label"}) {
            const QString name = QString::fromLatin1(control);
            // A detail row's value is selectable: what is copied is the text
            // alone, without joiners, so only a code alone is held on one line.
            if (name != u"detail row"_s) {
                QTest::addRow("%s, a code in words", control) << name << place.arg(u"WH-RYD-BLDG-1001"_s) << u"WH-RYD-BLDG-1001"_s;
                QTest::addRow("%s, a code led by figures", control) << name << place.arg(u"1001-BLDG-B"_s) << u"1001-BLDG-B"_s;
            }
            QTest::addRow("%s, a code alone", control) << name << u"WH-RYD-BLDG-1001"_s << u"WH-RYD-BLDG-1001"_s;
            // A label that breaks its own lines cannot cut one: it asks for the width.
            if (name != u"detail row"_s && name != u"wrapping label"_s)
                QTest::addRow("%s, a code longer than the line", control) << name << u"رقم "_s + longCode << longCode;
        }
    }

    void aCodeIsNeverBrokenAtItsHyphens()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, code);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        ElidedLabel *elided = nullptr;
        QLabel *label = nullptr;
        ZvTable *table = nullptr;
        if (control == u"cell"_s) {
            elided = widgets::cellText(text);
        } else if (control == u"label without a line limit"_s) {
            elided = new ElidedLabel(text, ZV::bodyMd(), 0);
        } else if (control == u"table cell"_s) {
            table = new ZvTable({.columns = {{.label = u"المكان"_s, .text = [](const Json &row) {
                                                  return JsonRead::str(row, "place");
                                              }}},
                                 .rows = {Json{{"place", text.toStdString()}}}});
        } else if (control == u"detail row"_s) {
            auto *row = new InfoRow(u"المكان"_s, text);
            label = row->valueLabel();
            layout->addWidget(row);
        } else {
            label = widgets::plainLabel(text, ZV::bodyMd(), widgets::Wrap::words);
        }
        if (elided)
            layout->addWidget(elided);
        else if (table)
            layout->addWidget(table);
        else if (label && !label->parentWidget())
            layout->addWidget(label);
        layout->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int longest = QFontMetrics(ZV::bodyMd().font()).horizontalAdvance(code);
        // Every width from narrower than the code to wide enough for the whole text.
        for (int width = 120; width <= 520; width += 8) {
            window.resize(width + (label ? 160 : 0), 400);
            QCoreApplication::processEvents();
            QStringList lines;
            if (elided)
                lines = elided->visibleLines(elided->contentsRect().width());
            else if (table)
                lines = table->cellLines(0, 0);
            else
                lines = labelLines(label);
            if (label && label->contentsRect().width() < longest)
                continue;   // the label asked for more; the check below says so
            const QStringList problems = codeProblems(lines, code);
            QVERIFY2(problems.isEmpty(), qPrintable(u"at %1: "_s.arg(width) + problems.join(u"\n"_s)));
        }
        // A label that breaks its own lines asks for the code's width.
        if (label)
            QVERIFY(label->minimumSizeHint().width() >= longest);
        // What the control gives back, and what a copy of it gets, is the text.
        if (elided)
            QCOMPARE(elided->text(), text);
        if (auto *wrapping = dynamic_cast<WrappingLabel *>(label))
            QCOMPARE(wrapping->text(), text);
        // A selectable label shows the text alone: that is what a copy takes.
        if (label && (label->textInteractionFlags() & Qt::TextSelectableByMouse))
            QCOMPARE(label->QLabel::text(), text);
    }

    // A detail row keeps a value on one line; other text wraps between words,
    // and a run without spaces longer than the line anywhere, so the row never
    // asks for more than its width.
    void infoRowWrapsTextAndKeepsValuesWhole_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("lines");   // at 600 wide; 0: more than one
        QStringList numbers;
        for (int i = 0; i < 150; ++i)
            numbers << u"PI-2026-"_s + QString::number(1000 + i);
        QTest::newRow("a phone number") << text_format::ltr(u"+966 50 345 6789"_s) << 1;
        QTest::newRow("a date and time") << text_format::ltr(u"2025-06-02 10:20"_s) << 1;
        QTest::newRow("comma-joined numbers") << numbers.join(u',') << 0;
        QTest::newRow("a long address") << QString(400, u'ع') << 0;
        QTest::newRow("words") << QStringList(80, u"عنوان"_s).join(u' ') << 0;
    }

    void infoRowWrapsTextAndKeepsValuesWhole()
    {
        QFETCH(QString, value);
        QFETCH(int, lines);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *row = new InfoRow(u"العنوان"_s, value);
        layout->addWidget(row);
        window.resize(600, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Shown as given, without the direction marks (the row's own direction holds it).
        QCOMPARE(row->shownValue(), bidi_text::withoutMarks(value));
        QVERIFY2(row->minimumSizeHint().width() <= 600, qPrintable(QString::number(row->minimumSizeHint().width())));
        QVERIFY(row->width() <= 600);
        const int oneLine = QFontMetrics(row->valueLabel()->font()).lineSpacing();
        const int height = row->valueLabel()->heightForWidth(row->valueLabel()->width());
        if (lines == 1)
            QVERIFY2(!row->valueLabel()->wordWrap() || height < 2 * oneLine, qPrintable(QString::number(height)));
        else
            QVERIFY2(height >= 2 * oneLine, qPrintable(QString::number(height)));
    }

    // Only runs longer than a line may hold are given places to break; the text
    // read back is what was set.
    void wrappingLabelBreaksOnlyLongRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        QTest::newRow("words") << u"فاتورة شراء PI-2026-0425"_s << false;
        QTest::newRow("a run of thirty") << QString(30, u'x') << false;
        QTest::newRow("a run of thirty-one") << QString(31, u'x') << true;
        QTest::newRow("a long Arabic run") << QString(40, u'ب') << true;
    }

    void wrappingLabelBreaksOnlyLongRuns()
    {
        QFETCH(QString, text);
        QFETCH(bool, changed);
        QCOMPARE(WrappingLabel::breakable(text) != text, changed);
        QCOMPARE(WrappingLabel::breakable(text).remove(QChar(0x200B)), text);
        std::unique_ptr<QLabel> label(widgets::plainLabel(text, ZV::bodyMd(), widgets::Wrap::words));
        auto *wrapping = dynamic_cast<WrappingLabel *>(label.get());
        QVERIFY(wrapping);
        QCOMPARE(wrapping->text(), text);
        wrapping->setText(text + text);
        QCOMPARE(wrapping->text(), text + text);
        QVERIFY(wrapping->minimumSizeHint().width() < 300);
    }

    // However long the text, only what the lines can show is laid out: the
    // lines are those of a start of it that still overflows them, laid out whole.
    void elidedLabelLaysOutOnlyWhatItShows_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("width");
        QTest::newRow("Arabic words, two lines") << u"كلمة عربية طويلة "_s << 2 << 300;
        QTest::newRow("Arabic words, one line") << u"نص "_s << 1 << 300;
        QTest::newRow("a narrow column") << u"اسم المنتج "_s << 2 << 60;
        QTest::newRow("three lines, wide") << u"Product name "_s << 3 << 900;
        QTest::newRow("one word without spaces") << u"حرف"_s << 2 << 200;
        QTest::newRow("paragraphs") << u"سطر\n"_s << 3 << 300;
        QTest::newRow("figures") << u"1250.75 "_s << 2 << 150;
        QTest::newRow("vowel marks") << u"كَتَبَ الوَلَدُ "_s << 2 << 250;
        QTest::newRow("other scripts") << u"😀 名前 "_s << 2 << 200;
    }

    void elidedLabelLaysOutOnlyWhatItShows()
    {
        QFETCH(QString, words);
        QFETCH(int, maxLines);
        QFETCH(int, width);
        QString text;
        while (text.size() < 1000000)
            text += words;
        text = ElidedLabel::flattened(text);
        const TextStyle style = ZV::bodyMd();
        const auto laid = ElidedLabel::layOut(text, style, maxLines, width, Qt::RightToLeft);
        QCOMPARE(laid.lines.size(), maxLines);
        QVERIFY(laid.elided);
        QVERIFY(laid.lines.constLast().endsWith(QChar(0x2026)));
        qsizetype shown = 0;
        for (const QString &line : laid.lines)
            shown += line.size() + 1;
        const QString start = text.left(shown + 12);
        const auto whole = ElidedLabel::layOut(start, style, maxLines, width, Qt::RightToLeft);
        QCOMPARE(laid.lines, whole.lines);
        // Each width lays out a few lines' worth of the text, never the
        // million nor the whole of what the label keeps of it: a line holds no
        // more than a letter and two marks on each of its pixels, so the lines
        // and one more hold no more than 3 × (maxLines + 1) × width.
        const auto perWidth = [&](int i) { return 3 * qint64(maxLines + 1) * (width + i); };
        qint64 budget = 0;
        for (int i = 0; i < 100; ++i)
            budget += perWidth(i);
        test_support::TextWork work;
        for (int i = 0; i < 100; ++i)
            ElidedLabel::layOut(text, style, maxLines, width + i, Qt::RightToLeft);
        QVERIFY2(work.layouts() >= 100 && work.characters() <= budget,
                 qPrintable(u"%1 layouts of %2 characters, at most %3"_s.arg(work.layouts()).arg(work.characters()).arg(budget)));
        ElidedLabel label(text, style, maxLines);
        work.restart();
        for (int i = 0; i < 100; ++i)
            label.heightForWidth(width + i);
        label.sizeHint();
        // Its width hint measures growing starts of a paragraph: 256, 1,024
        // and at most 2,000 characters.
        budget += 256 + 1024 + 2000;
        QVERIFY2(work.characters() <= budget,
                 qPrintable(u"%1 characters, at most %2"_s.arg(work.characters()).arg(budget)));
    }

    // A cell asked in turn at its width hint, its column's width and its least
    // width lays its text out once for each, and answers as a new label does.
    void elidedLabelKeepsTheWidthsATableAsksAt()
    {
        QString text;
        while (text.size() < 100000)
            text += u"تعديل سجل المنتج "_s;
        const TextStyle style = ZV::bodyMd();
        ElidedLabel label(text, style, 2);
        const int hint = label.sizeHint().width();
        for (const int width : {hint, 206, 29})
            label.heightForWidth(width);
        // Asked again and again, it lays out nothing more.
        test_support::TextWork work;
        for (int i = 0; i < 300; ++i) {
            for (const int width : {hint, 206, 29})
                label.heightForWidth(width);
        }
        QCOMPARE(work.layouts(), 0);
        for (const int width : {hint, 206, 29}) {
            ElidedLabel fresh(text, style, 2);
            QCOMPARE(label.heightForWidth(width), fresh.heightForWidth(width));
            QCOMPARE(label.visibleLines(width), fresh.visibleLines(width));
        }
        // A new text is laid out anew at every width kept.
        label.setText(u"نص قصير"_s);
        QCOMPARE(label.visibleLines(206), QStringList{u"نص قصير"_s});
        QCOMPARE(label.heightForWidth(hint), int(std::ceil(style.lineHeight)));
    }

    // A word of Arabic letters for each number, so that texts which start with
    // different ones cost the same to lay out.
    static QString distinctWord(int i)
    {
        return QString(1 + i / 19, QChar(0x0628 + i % 19)) + u' ';
    }

    // A table shows one value in many rows: a long text in the same font at the
    // same width is laid out once for all of them, the same lines as alone.
    void elidedLabelLaysOutASharedTextOnce()
    {
        QString text;
        while (text.size() < 100000)
            text += u"ملاحظة طويلة على حركة المخزون "_s;
        const TextStyle style = ZV::bodyMd();
        constexpr int cells = 60;
        QList<QString> distinct;
        for (int i = 0; i < cells; ++i)
            distinct.append(distinctWord(i) + text);
        // The layouts made for each cell, in turn.
        const auto workOf = [&](const auto &textOf) {
            // Each cell holds its own copy of the text, as each row's answer does.
            QList<QString> own;
            for (int i = 0; i < cells; ++i)
                own.append(QString(textOf(i).data(), textOf(i).size()));
            QList<qint64> layouts;
            for (const QString &cell : std::as_const(own)) {
                test_support::TextWork work;
                ElidedLabel::layOut(cell, style, 2, 212, Qt::RightToLeft);
                ElidedLabel::naturalWidth(cell, style);
                layouts << work.layouts();
            }
            return layouts;
        };
        const QList<qint64> apart = workOf([&](int i) { return distinct.at(i); });
        const QList<qint64> shared = workOf([&](int) { return text; });
        // Distinct texts are each laid out; the shared one by its first cell alone.
        QVERIFY(std::all_of(apart.cbegin(), apart.cend(), [](qint64 made) { return made > 0; }));
        QVERIFY(shared.constFirst() > 0);
        QCOMPARE(shared.mid(1), QList<qint64>(cells - 1, 0));

        const ElidedLabel::Lines kept = ElidedLabel::layOut(text, style, 2, 212, Qt::RightToLeft);
        ElidedLabel label(text, style, 2);
        label.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(kept.lines, label.visibleLines(212));
        QVERIFY(kept.elided);
        QCOMPARE(kept.lines.size(), 2);
        // Another font, width or direction is laid out anew.
        TextStyle larger = style;
        larger.size = style.size * 2;
        larger.lineHeight = style.lineHeight * 2;
        QVERIFY(ElidedLabel::layOut(text, larger, 2, 212, Qt::RightToLeft).lines.constFirst().size()
                < kept.lines.constFirst().size());
        QVERIFY(ElidedLabel::layOut(text, style, 2, 424, Qt::RightToLeft).lines.constFirst().size()
                > kept.lines.constFirst().size());
        QCOMPARE(ElidedLabel::layOut(u"نص قصير"_s, style, 2, 212, Qt::RightToLeft).lines, QStringList{u"نص قصير"_s});
    }

    // Only what a line limit lets a label show of a long text is laid out: the
    // same lines, at the widest width, as of the text's start alone.
    void elidedLabelLaysOutWhatItsLinesCanShow_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("width");
        QTest::newRow("two lines, a cell") << 2 << 180;
        QTest::newRow("two lines, a whole screen") << 2 << 3800;
        QTest::newRow("five lines, a whole screen") << 5 << 3800;
        QTest::newRow("one line") << 1 << 3800;
    }
    void elidedLabelLaysOutWhatItsLinesCanShow()
    {
        QFETCH(int, maxLines);
        QFETCH(int, width);
        QString text;
        while (text.size() < 100000)
            text += u"وصف الحركة رقم 12 "_s;
        const TextStyle style = ZV::bodyMd();
        const ElidedLabel::Lines whole = ElidedLabel::layOut(text, style, maxLines, width, Qt::RightToLeft);
        // Laid out by hand from far more than any line holds.
        QTextLayout layout(text.left(maxLines * 1000), style.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (int i = 0; i < maxLines - 1; ++i) {
            QTextLine line = layout.createLine();
            line.setLineWidth(width);
            lines << text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        QVERIFY(whole.elided);
        QCOMPARE(whole.lines.size(), maxLines);
        QCOMPARE(whole.lines.mid(0, maxLines - 1), lines);
        QVERIFY(whole.lines.constLast().endsWith(QChar(0x2026)));
    }

    // A label without a line limit shows a page of a long text and says it cut it.
    void elidedLabelWithoutALimitShowsAPageOfALongText()
    {
        QString text;
        while (text.size() < 1000000)
            text += u"كلمة "_s;
        test_support::TextWork work;
        const auto laid = ElidedLabel::layOut(text, ZV::bodyMd(), 0, 400, Qt::RightToLeft);
        // A page is laid out, once.
        QCOMPARE(work.layouts(), 1);
        QVERIFY2(work.characters() <= widgets::wrappedTextCap + 1, qPrintable(QString::number(work.characters())));
        QVERIFY(laid.elided);
        QVERIFY(laid.lines.size() > 20);
        QVERIFY(laid.lines.constLast().endsWith(QChar(0x2026)));
        qsizetype shown = 0;
        for (const QString &line : laid.lines)
            shown += line.size();
        QVERIFY2(shown <= 10001, qPrintable(QString::number(shown)));
        const auto short_ = ElidedLabel::layOut(text.left(3000), ZV::bodyMd(), 0, 400, Qt::RightToLeft);
        QVERIFY(!short_.elided);
        QCOMPARE(short_.lines.join(QString()), text.left(3000));
    }

    // A drop-down of entries of 100,000 characters each gives Qt no more to
    // measure as it opens than a line of the list shows of each: its entries
    // show a cut text, their values stay whole.
    void dropDownMeasuresACutText()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new FormComboBox;
        layout->addWidget(box);
        QString name;
        while (name.size() < 100000)
            name += u"حساب المبيعات "_s;
        const QString value = u"id-"_s + name;
        for (int i = 0; i < 100; ++i)
            box->addItem(name, value);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->sizeHint();
        box->showPopup();
        QApplication::processEvents();
        box->hidePopup();
        // What the box and its list measure and draw: the entries' texts.
        qsizetype held = 0;
        for (int i = 0; i < box->count(); ++i)
            held += box->itemText(i).size();
        QCOMPARE(held, 100 * (FormComboBox::entryCap + 1));
        QCOMPARE(box->itemText(0).size(), FormComboBox::entryCap + 1);
        QVERIFY(box->itemText(0).endsWith(QChar(0x2026)));
        QVERIFY(name.startsWith(box->itemText(0).chopped(1)));
        QCOMPARE(box->itemData(0).toString(), value);
        box->addItem(u"حساب قصير"_s, u"7"_s);
        QCOMPARE(box->itemText(100), u"حساب قصير"_s);
    }

    // A search box's hint is read whole: the box grows to it rather than cut
    // it, its text keeping clear of the icon on the icon's side only.
    void searchHintShowsWhole_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("width");
        QTest::newRow("products") << u"بحث بالاسم أو الكود أو الباركود"_s << 240;
        QTest::newRow("short") << u"بحث"_s << 240;
    }
    void searchHintShowsWhole()
    {
        QFETCH(QString, hint);
        QFETCH(int, width);
        const auto inkWidth = [&](int boxWidth) {
            std::unique_ptr<SearchBox> box(SearchBox::make({}, hint, boxWidth, {}, qApp, [](const QString &) {}));
            box->setLayoutDirection(Qt::RightToLeft);
            box->show();
            const QImage picture = box->grab().toImage();
            int left = picture.width();
            int right = -1;
            // Between the icon's room and the far edge: the hint's ink alone.
            for (int x = 10; x < picture.width() - 40; ++x) {
                for (int y = 0; y < picture.height(); ++y) {
                    if (picture.pixelColor(x, y).lightness() < 200) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            return std::pair{right - left, box->width()};
        };
        const auto [shown, boxWidth] = inkWidth(width);
        const auto [whole, wideWidth] = inkWidth(2000);
        QVERIFY2(qAbs(shown - whole) <= 2, qPrintable(u"%1 of %2 px shown in a box of %3"_s.arg(shown).arg(whole).arg(boxWidth)));
        QCOMPARE(boxWidth >= width, true);
        Q_UNUSED(wideWidth);
    }

    // An open drop-down's entries keep the field's inner space from the list's
    // border, and a name longer than the list is cut at its end with an ellipsis.
    void dropDownEntriesKeepTheirInnerSpace()
    {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(360, 300);
        auto *layout = new QVBoxLayout(&window);
        auto *box = new FormComboBox;
        layout->addWidget(box);
        layout->addStretch();
        box->addItem(u"المستودع الرئيسي"_s);
        box->addItem(u"مستودع المنطقة الشرقية الفرعي لتخزين المواد الغذائية المبردة والمجمدة"_s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->showPopup();
        QAbstractItemView *list = box->view();
        QTRY_VERIFY(list->isVisible());
        QApplication::processEvents();
        const QImage picture = test_support::screenshot(list->window(), u"drop_down_open"_s);
        const qreal scale = picture.devicePixelRatio();
        const QRect listBox(list->mapTo(list->window(), QPoint(0, 0)), list->size());
        // The ink of each entry: its rightmost and leftmost dark pixels.
        for (int row = 0; row < 2; ++row) {
            const QRect item = list->visualRect(list->model()->index(row, 0)).translated(listBox.topLeft());
            int right = -1;
            int left = -1;
            // Inside the entry's own frame (the current entry's focus line).
            for (int x = item.left() + 3; x <= item.right() - 3; ++x) {
                for (int y = item.top() + 4; y < item.bottom() - 4; ++y) {
                    if (picture.pixelColor(QPoint(int(x * scale), int(y * scale))).lightness() < 110) {
                        if (left < 0)
                            left = x;
                        right = x;
                        break;
                    }
                }
            }
            QVERIFY2(right >= 0, qPrintable(QString::number(row)));
            QVERIFY2(listBox.right() - right >= 10, qPrintable(u"row %1: %2 px from the start border"_s.arg(row).arg(listBox.right() - right)));
            QVERIFY2(left - listBox.left() >= 10, qPrintable(u"row %1: %2 px from the end border"_s.arg(row).arg(left - listBox.left())));
        }
        box->hidePopup();
    }

    // Every block that shows a text of the server's lays out only what it can
    // show: given 100,000 characters it settles at several widths as fast as
    // with a short text, shows the start, and keeps the whole where it hands
    // the text on (an elided label's text and tool tip).
    void longTextCostsWhatAShortOneDoes_data()
    {
        QTest::addColumn<MakeBlock>("make");
        QTest::newRow("plain label") << MakeBlock([](const QString &text) {
            return widgets::plainLabel(text, ZV::bodyMd());
        });
        QTest::newRow("plain label, wrapping") << MakeBlock([](const QString &text) {
            return widgets::plainLabel(text, ZV::bodyMd(), widgets::Wrap::words);
        });
        QTest::newRow("plain label, text set later") << MakeBlock([](const QString &text) {
            QLabel *label = widgets::plainLabel(QString(), ZV::bodyMd());
            widgets::setPlainText(label, text);
            return label;
        });
        QTest::newRow("wrapping label, text set later") << MakeBlock([](const QString &text) {
            QLabel *label = widgets::plainLabel(QString(), ZV::bodyMd(), widgets::Wrap::words);
            widgets::setPlainText(label, text);
            return label;
        });
        QTest::newRow("wrapping label") << MakeBlock([](const QString &text) {
            return new WrappingLabel(text);
        });
        QTest::newRow("elided label, two lines") << MakeBlock([](const QString &text) {
            return new ElidedLabel(text, ZV::bodyMd(), 2);
        });
        QTest::newRow("elided label, no limit") << MakeBlock([](const QString &text) {
            return new ElidedLabel(text, ZV::bodyMd(), 0);
        });
        QTest::newRow("status chip") << MakeBlock([](const QString &text) {
            return new StatusChip(text, Tone::neutral);
        });
    }

    void longTextCostsWhatAShortOneDoes()
    {
        QFETCH(MakeBlock, make);
        QString text;
        while (text.size() < 100000)
            text += u"وصف طويل للمنتج "_s;
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        QWidget *block = make(text);
        layout->addWidget(block);
        layout->addStretch();
        test_support::TextWork work;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<int> widths{900, 600, 320, 1200};
        for (const int width : widths) {
            window.resize(width, 400);
            block->sizeHint();
            block->minimumSizeHint();
            window.grab();
        }
        // A page at most at each width the window is given, at the width it is
        // first shown at and at its own hint and least widths, and a paragraph's
        // start measured for its hint: whatever the text's length.
        const qint64 budget = (widths.size() + 4) * (widgets::wrappedTextCap + 1);
        QVERIFY2(work.characters() <= budget,
                 qPrintable(u"%1 characters in %2 layouts, at most %3"_s.arg(work.characters()).arg(work.layouts()).arg(budget)));
        if (auto *label = qobject_cast<QLabel *>(block)) {
            const QString shown = label->text();
            QVERIFY2(shown.size() <= widgets::wrappedTextCap + 1, qPrintable(QString::number(shown.size())));
            QVERIFY(shown.endsWith(QChar(0x2026)));
            QVERIFY(text.startsWith(shown.chopped(1)));
        }
        if (auto *chip = qobject_cast<StatusChip *>(block))
            QCOMPARE(chip->label(), text);
        if (auto *label = qobject_cast<ElidedLabel *>(block)) {
            QVERIFY(text.startsWith(label->visibleLines(label->contentsRect().width()).constFirst()));
            QCOMPARE(label->text(), text);
            QCOMPARE(label->shownToolTip(), text);
        }
    }

    // A chip measures its label once, however often a table asks for its
    // size, and again when the label changes.
    void statusChipMeasuresItsLabelOnce()
    {
        QString text;
        while (text.size() < 100000)
            text += u"بانتظار الاستلام "_s;
        StatusChip chip(text, Tone::neutral);
        test_support::TextWork work;
        chip.sizeHint();
        // The start a chip can show is measured, once.
        QVERIFY2(work.layouts() <= 1 && work.characters() <= 500, qPrintable(QString::number(work.characters())));
        work.restart();
        for (int i = 0; i < 300; ++i) {
            chip.sizeHint();
            chip.minimumSizeHint();
        }
        QCOMPARE(work.layouts(), 0);
        QCOMPARE(chip.sizeHint().width(), StatusChip::widthFor(text));
        chip.setLabel(u"مرحّل"_s);
        QCOMPARE(chip.sizeHint().width(), StatusChip::widthFor(u"مرحّل"_s));
        QVERIFY(chip.sizeHint().width() < StatusChip::widthFor(text));
        QCOMPARE(chip.minimumSizeHint().height(), chip.sizeHint().height());
    }

    void elidedLabelStartsAtTheRightInRightToLeft()
    {
        ElidedLabel label(u"نص قصير"_s, ZV::bodyMd().withColor(Qt::black), 1);
        label.resize(300, 20);
        const QImage image = label.grab().toImage();
        int leftmost = 300;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    leftmost = qMin(leftmost, x);
        QVERIFY2(leftmost > 200, qPrintable(QString::number(leftmost)));
    }

    // Remembered heights must follow what the label shows: a changed text, font
    // or margin answers as a plain wrapping QLabel would.
    void wrappingLabelAnswersAsAPlainLabel_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << u""_s;
        QTest::newRow("longer text") << u"text"_s;
        QTest::newRow("larger font") << u"font"_s;
        QTest::newRow("margin") << u"margin"_s;
        QTest::newRow("shorter text") << u"shorter"_s;
        QTest::newRow("font from a style sheet") << u"style"_s;
        QTest::newRow("aligned to the bottom") << u"bottom"_s;
        QTest::newRow("tabs, aligned to the left") << u"tabs"_s;
        QTest::newRow("a least size") << u"least"_s;
        QTest::newRow("contents margins") << u"contents"_s;
    }
    void wrappingLabelAnswersAsAPlainLabel()
    {
        QFETCH(QString, change);
        const QString first = u"إدارة المخزون والمشتريات والحسابات."_s;
        WrappingLabel label(first);
        QLabel plain(first);
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        const auto widths = {40, 120, 200, 480};
        for (int width : widths)
            label.heightForWidth(width);   // remembered
        label.minimumSizeHint();
        label.sizeHint();
        auto apply = [&](QLabel &target) {
            if (change == u"text")
                target.setText(first + u" تعمل دون إنترنت وتتزامن عند عودته، وتطبع تقاريرها."_s);
            else if (change == u"font") {
                QFont font = target.font();
                font.setPixelSize(28);
                target.setFont(font);
            } else if (change == u"margin")
                target.setMargin(9);
            else if (change == u"shorter")
                target.setText(first.left(5));
            else if (change == u"style")
                target.setStyleSheet(u"QLabel { font-size: 31px; }"_s);
            else if (change == u"bottom")
                target.setAlignment(Qt::AlignBottom | Qt::AlignLeft);
            else if (change == u"tabs") {
                target.setText(first + u"\tالمخزون\tالمشتريات"_s);
                target.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
            } else if (change == u"least")
                target.setMinimumSize(150, 90);
            else if (change == u"contents")
                target.setContentsMargins(4, 6, 8, 2);
            // A style sheet's font is the label's once it is polished.
            target.ensurePolished();
        };
        apply(label);
        apply(plain);
        for (int width : widths)
            QCOMPARE(label.heightForWidth(width), plain.heightForWidth(width));
        QCOMPARE(label.minimumSizeHint().height(), plain.minimumSizeHint().height());
        QVERIFY(qAbs(label.minimumSizeHint().width() - plain.minimumSizeHint().width()) <= 2);
        QVERIFY(label.sizeHint().width() <= WrappingLabel::readingWidth + 2 * label.margin());
        QCOMPARE(label.sizeHint().height(), label.heightForWidth(label.sizeHint().width()));
    }

    // A wrapping label shapes its text once and breaks it into lines again for
    // each width: its heights are a plain wrapping QLabel's for every kind of
    // text and every way a label is set up, and its natural width is that of
    // its widest paragraph up to the reading width.
    void wrappingLabelMeasuresAsAPlainLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("setup");
        QString page;
        while (page.size() < widgets::wrappedTextCap)
            page += u"قيد افتتاحي لرصيد المخزون PI-2026-0425 "_s;
        const QList<std::pair<const char *, QString>> texts{
            {"Arabic words", u"إدارة المخزون والمشتريات والحسابات في مكان واحد."_s},
            {"Latin words", u"Purchase invoice for the main warehouse, paid in full"_s},
            {"mixed with figures", u"فاتورة 1250.75 ريال PI-2026-0425 بتاريخ 2026-01-05"_s},
            {"paragraphs", u"سطر أول\nسطر ثانٍ أطول من الأول بكثير\n\nبعد سطر فارغ"_s},
            {"carriage returns", u"سطر أول\r\nسطر ثانٍ\rثالث"_s},
            {"tabs", u"الكود\tالاسم\tالرصيد\t1250"_s},
            {"a long run", WrappingLabel::breakable(QStringList(40, u"PI-2026-0425"_s).join(u','))},
            {"vowel marks", u"كَتَبَ الوَلَدُ الدَّرْسَ في دَفْتَرِهِ الجَدِيدِ"_s},
            {"other scripts", u"😀 名前 ステータス 😀 تقرير"_s},
            {"trailing spaces", u"كلمة أخرى      "_s},
            {"an ampersand", u"المبيعات & المشتريات"_s},
            {"a page", page.left(widgets::wrappedTextCap)},
            {"a long paragraph, then a short one", page.left(800) + u"\nقصير"_s},
        };
        const QStringList setups{u"plain"_s, u"margin and indent"_s, u"frame"_s, u"right"_s, u"left"_s,
                                 u"centred"_s, u"bottom"_s, u"justified"_s, u"least size"_s};
        for (const auto &[name, text] : texts) {
            for (const QString &setup : setups)
                QTest::addRow("%s, %s", name, qPrintable(setup)) << text << setup;
        }
    }

    void wrappingLabelMeasuresAsAPlainLabel()
    {
        QFETCH(QString, text);
        QFETCH(QString, setup);
        WrappingLabel label(text);
        QLabel plain(static_cast<const QLabel &>(label).text());
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        for (QLabel *target : {static_cast<QLabel *>(&label), &plain}) {
            ZV::bodyMd().applyTo(target);
            if (setup == u"margin and indent") {
                target->setMargin(3);
                target->setIndent(7);
                target->setContentsMargins(2, 4, 6, 1);
            } else if (setup == u"frame") {
                target->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                target->setLineWidth(2);
            } else if (setup == u"right") {
                target->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else if (setup == u"left") {
                target->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
            } else if (setup == u"centred") {
                target->setAlignment(Qt::AlignCenter);
            } else if (setup == u"bottom") {
                target->setAlignment(Qt::AlignBottom | Qt::AlignLeading);
                target->setIndent(5);
            } else if (setup == u"justified") {
                target->setAlignment(Qt::AlignJustify);
            } else if (setup == u"least size") {
                target->setMinimumSize(220, 70);
            }
        }
        // Wider and narrower again, as a window settles, one asked twice, and
        // none (a layout asking for its natural shape).
        for (const int width : {320, 0, 1, 37, 120, 333, 480, 799, 1200, 5000, 120, -1}) {
            QCOMPARE(label.heightForWidth(width), plain.heightForWidth(width));
        }
        const QFontMetrics metrics(label.font());
        int widest = 0;
        for (const QString &paragraph : static_cast<const QLabel &>(label).text().split(u'\n'))
            widest = qMax(widest, metrics.horizontalAdvance(paragraph));
        const QMargins margins = label.contentsMargins();
        const int frame = 2 * label.margin() + qMax(label.indent(), 0) + margins.left() + margins.right();
        QCOMPARE(label.sizeHint().width(), qMin(widest, WrappingLabel::readingWidth) + frame);
        QCOMPARE(label.sizeHint().height(), plain.heightForWidth(label.sizeHint().width()));
    }

    // A page of text asked its height at many widths is shaped once, and each
    // width only breaks it into lines.
    void wrappingLabelShapesALongTextOnce()
    {
        QString text;
        while (text.size() < widgets::wrappedTextCap)
            text += u"وصف طويل للقيد "_s;
        std::unique_ptr<QLabel> label(widgets::plainLabel(text, ZV::bodyMd(), widgets::Wrap::words));
        QLabel plain(label->text());
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        plain.setFont(label->font());
        test_support::TextWork work;
        label->sizeHint();
        // The page the label holds shaped once (beside the start of its
        // paragraph and its words, measured for its width hints).
        QVERIFY2(work.characters() >= label->text().size() && work.characters() < 2 * label->text().size(),
                 qPrintable(u"%1 characters in %2 layouts"_s.arg(work.characters()).arg(work.layouts())));
        QVERIFY(work.lines() > 0);
        work.restart();
        for (int width = 200; width < 300; ++width)
            label->heightForWidth(width);
        // Nothing is shaped again: each width breaks the shaped text into its lines.
        QCOMPARE(work.layouts(), 0);
        QVERIFY(work.lines() >= 100);
        QCOMPARE(label->heightForWidth(250), plain.heightForWidth(250));
    }

    // Labels that show the same long text (the journal's entries share their
    // descriptions, a page opened again shows what it showed) shape it once for
    // all of them, and each measures as a plain label.
    void wrappingLabelsShareAShapedText()
    {
        QString text;
        while (text.size() < widgets::wrappedTextCap)
            text += u"قيد تسوية لحساب المورد "_s;
        constexpr int labels = 12;
        // The layouts and lines each label made, in turn.
        const auto workOf = [&](const auto &textOf) {
            std::vector<std::unique_ptr<QLabel>> made;
            for (int i = 0; i < labels; ++i)
                made.emplace_back(widgets::plainLabel(textOf(i), ZV::bodyMd(), widgets::Wrap::words));
            QList<qint64> work;
            for (const auto &label : made) {
                test_support::TextWork counted;
                for (const int width : {320, 480, 640})
                    label->heightForWidth(width);
                work << counted.layouts() + counted.lines();
            }
            return work;
        };
        const QList<qint64> apart = workOf([&](int i) { return distinctWord(i) + text; });
        const QList<qint64> shared = workOf([&](int) { return text; });
        // Distinct texts are each shaped and broken; the shared one by its first label alone.
        QVERIFY(std::all_of(apart.cbegin(), apart.cend(), [](qint64 made) { return made > 0; }));
        QVERIFY(shared.constFirst() > 0);
        QCOMPARE(shared.mid(1), QList<qint64>(labels - 1, 0));

        std::unique_ptr<QLabel> label(widgets::plainLabel(text, ZV::bodyMd(), widgets::Wrap::words));
        QLabel plain(label->text());
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        plain.setFont(label->font());
        for (const int width : {320, 480, 640})
            QCOMPARE(label->heightForWidth(width), plain.heightForWidth(width));
        // Another font is measured anew.
        QFont larger = label->font();
        larger.setPixelSize(larger.pixelSize() * 2);
        label->setFont(larger);
        plain.setFont(larger);
        QCOMPARE(label->heightForWidth(480), plain.heightForWidth(480));
    }

    void aBareNumberReadsLeftToRight()
    {
        QCOMPARE(ElidedLabel::directionFor(u"-12.5"_s, Qt::RightToLeft), Qt::LeftToRight);
        QCOMPARE(ElidedLabel::directionFor(text_format::dateOnly("2024-05-01"), Qt::RightToLeft), Qt::LeftToRight);
        QCOMPARE(ElidedLabel::directionFor(u"٣ كرتونة"_s, Qt::RightToLeft), Qt::RightToLeft);
        QCOMPARE(ElidedLabel::directionFor(u"—"_s, Qt::RightToLeft), Qt::RightToLeft);
    }

    // The shared picture checker sees each kind of fault, and nothing in a
    // window where everything fits.
    void lookCheckerSeesWhatIsCut_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("found");   // a word of the problem; empty: none
        QTest::newRow("all fits") << u"none"_s << QString();
        QTest::newRow("a cut label") << u"label"_s << u"does not fit"_s;
        QTest::newRow("an elided label") << u"elided"_s << u"is cut"_s;
        QTest::newRow("a squeezed chip") << u"chip"_s << u"the chip"_s;
        QTest::newRow("left to right") << u"ltr"_s << u"left to right"_s;
        QTest::newRow("an error view") << u"error"_s << u"error view"_s;
        QTest::newRow("a value cut in a table") << u"value"_s << u"is cut to"_s;
        QTest::newRow("a label far from its icon") << u"far"_s << u"from its icon"_s;
        QTest::newRow("not on screen") << u"hidden"_s << u"not on screen"_s;
    }

    void lookCheckerSeesWhatIsCut()
    {
        QFETCH(QString, fault);
        QFETCH(QString, found);
        const QString longText = u"بانتظار الاستلام من المندوب في المخزن الرئيسي"_s;
        QWidget window;
        window.setLayoutDirection(fault == u"ltr"_s ? Qt::LeftToRight : Qt::RightToLeft);
        window.resize(600, 400);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(u"نص قصير"_s));
        column->addWidget(new ElidedLabel(longText, ZV::bodyMd(), 0));
        column->addWidget(new StatusChip(u"مرحّل"_s, Tone::positive), 0, Qt::AlignRight);
        // A button's icon and its label side by side, as the style draws them.
        auto *button = new QPushButton(icons::icon(u"add"_s, ZV::ink), u"صنف جديد"_s);
        column->addWidget(button, 0, Qt::AlignRight);
        if (fault == u"label"_s) {
            auto *label = new QLabel(longText);
            label->setFixedWidth(60);
            column->addWidget(label);
        } else if (fault == u"elided"_s) {
            auto *label = new ElidedLabel(longText, ZV::bodyMd(), 1);
            label->setFixedWidth(60);
            column->addWidget(label);
        } else if (fault == u"chip"_s) {
            auto *chip = new StatusChip(u"بانتظار الاستلام"_s, Tone::neutral);
            chip->setFixedWidth(40);
            column->addWidget(chip);
        } else if (fault == u"error"_s) {
            column->addWidget(new ErrorState(ApiException(500, u"تعذّر"_s), {}));
        } else if (fault == u"value"_s) {
            const std::string code = "WAREHOUSE-NORTH-RIYADH-BUILDING-7-SHELF-22-BIN-0042-LOT-2025";
            column->addWidget(new ZvTable({.columns = {::column::text(u"name"_s, u"الاسم"_s), ::column::code(u"code"_s, u"الكود"_s)},
                                           .rows = {Json{{"name", "أرز"}, {"code", code}}}}));
        } else if (fault == u"far"_s) {
            column->addWidget(new FarLabelButton(u"المنتجات"_s), 0, Qt::AlignRight);
        }
        if (fault != u"hidden"_s) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        const QStringList problems = test_support::lookProblems(&window);
        if (found.isEmpty())
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        else
            QVERIFY2(problems.join(u'\n').contains(found), qPrintable(problems.join(u'\n')));
    }

    // A date or a signed amount isolated left to right inside an Arabic line
    // keeps its order: its first separator stands left of its second.
    void anIsolatedValueKeepsItsOrderInArabicText_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("value");
        QTest::newRow("a date") << u"حتى "_s << u"2026-12-16"_s;
        QTest::newRow("a negative amount") << u"نقدي "_s << u"-1,250.5"_s;
    }

    void anIsolatedValueKeepsItsOrderInArabicText()
    {
        QFETCH(QString, before);
        QFETCH(QString, value);
        const QString text = before + text_format::ltr(value);
        QTextLayout layout(text, ZV::bodyMd().font());
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1000);
        layout.endLayout();
        // Two characters inside the value, neither at its edges.
        const int start = int(text.indexOf(value));
        const int first = start + 1;
        const int last = start + int(value.size()) - 2;
        QVERIFY(line.cursorToX(first) < line.cursorToX(last));
        // The Arabic word stays on the right.
        QVERIFY(line.cursorToX(1) > line.cursorToX(last));
    }

    void statusChipColours_data()
    {
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<QRgb>("text");
        QTest::newRow("positive") << Tone::positive << 0xFFECFDF5u << 0xFF065F46u;
        QTest::newRow("pending") << Tone::pending << 0xFFFFFBEBu << 0xFF92400Eu;
        QTest::newRow("critical") << Tone::critical << 0xFFFFE9E6u << 0xFF93000Au;
        QTest::newRow("neutral") << Tone::neutral << 0xFFE5EEFFu << 0xFF45464Du;
    }

    void statusChipColours()
    {
        QFETCH(Tone, tone);
        QFETCH(QRgb, background);
        QFETCH(QRgb, text);
        QCOMPARE(tone::background(tone).rgba(), background);
        QCOMPARE(tone::text(tone).rgba(), text);
        StatusChip chip(u"نشط"_s, tone);
        chip.resize(chip.sizeHint());
        QCOMPARE(chip.height(), 16 + 6);
        // Inside the pill, away from the label: the tone's background.
        QCOMPARE(pixelAt(&chip, QPoint(chip.height() / 2 + 1, 2)), background);
        // The ends are rounded away: the corner shows what lies behind.
        QVERIFY(pixelAt(&chip, QPoint(0, 0)) != background);
    }

    void cardTapsOnlyWithAnAction()
    {
        int taps = 0;
        int buttonClicks = 0;
        auto *button = buttons::text(u"زر"_s);
        connect(button, &QPushButton::clicked, this, [&] { ++buttonClicks; });
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->addWidget(button);
        row->addStretch();
        ZvCard card(content, QMargins(16, 16, 16, 16), [&] { ++taps; });
        card.resize(300, 120);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(content->geometry().topLeft(), QPoint(17, 17));
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(taps, 1);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(buttonClicks, 1);
        QCOMPARE(taps, 1);
        QCOMPARE(card.cursor().shape(), Qt::PointingHandCursor);

        ZvCard inert(new QWidget);
        inert.resize(200, 100);
        inert.show();
        QTest::mouseClick(&inert, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(inert.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(pixelAt(&inert, QPoint(100, 50)), qRgb(255, 255, 255));
        QCOMPARE(pixelAt(&inert, QPoint(100, 0)), ZV::border.rgba());
    }

    void statTileShowsLabelOverValue()
    {
        StatTile tile(u"قيمة المخزون"_s, text_format::money(1234.5), u"inventory_2"_s, ZV::warning);
        tile.resize(320, tile.sizeHint().height());
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QCOMPARE(tile.label(), u"قيمة المخزون"_s);
        QCOMPARE(tile.value(), u"1,234.5"_s);
        // The icon square sits at the start side (the right), tinted at 10 %.
        const QRgb corner = pixelAt(&tile, QPoint(320 - 1 - 16 - 3, tile.height() / 2 - 18));
        QColor expected = ZV::warning;
        const QColor white(Qt::white);
        expected = QColor::fromRgbF(white.redF() * 0.9f + expected.redF() * 0.1f,
                                    white.greenF() * 0.9f + expected.greenF() * 0.1f,
                                    white.blueF() * 0.9f + expected.blueF() * 0.1f);
        QVERIFY(qAbs(qRed(corner) - expected.red()) <= 2);
        QVERIFY(qAbs(qBlue(corner) - expected.blue()) <= 2);
    }

    // A figure too long for its tile is written smaller rather than cut; a
    // short one keeps the key-figure size, and the tile's height never changes.
    void statTileFitsALongFigure_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("short") << u"98"_s << false;
        QTest::newRow("long amount") << text_format::money(186450.75) << true;
    }

    void statTileFitsALongFigure()
    {
        QFETCH(QString, value);
        QFETCH(bool, smaller);
        StatTile tile(u"إجمالي قيمة الفواتير"_s, QString(), u"inventory_2"_s, ZV::primary);
        tile.setFixedWidth(230);
        const int height = tile.sizeHint().height();
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        tile.setValue(value);
        QCOMPARE(tile.valueStyle().size < ZV::kpi().size, smaller);
        QCOMPARE(tile.valueStyle().lineHeight, ZV::kpi().lineHeight);
        QCOMPARE(tile.sizeHint().height(), height);
        const auto *label = tile.findChildren<ElidedLabel *>().value(1);
        QVERIFY(label);
        QCOMPARE(label->text(), value);
        QVERIFY(!label->isElided(label->width()));
        // Wide again: back to the key-figure size.
        tile.setFixedWidth(600);
        QTRY_COMPARE(tile.valueStyle().size, ZV::kpi().size);
    }

    void infoRowShowsADashForAnEmptyValue()
    {
        InfoRow row(u"المورد"_s, QString());
        QCOMPARE(row.shownValue(), u"—"_s);
        row.setValue(u"<b>شركة</b>"_s);
        QCOMPARE(row.shownValue(), u"<b>شركة</b>"_s);
        QCOMPARE(row.valueLabel()->textFormat(), Qt::PlainText);
        QVERIFY(row.valueLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        row.resize(600, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // The label column is 160 wide on the start side; the value follows it.
        QCOMPARE(row.valueLabel()->geometry().right(), 600 - 160 - 1);
        row.setValue(u"-12.5"_s);
        QCOMPARE(row.valueLabel()->layoutDirection(), Qt::LeftToRight);
    }

    void switchColours()
    {
        ZvSwitch toggle;
        toggle.resize(toggle.sizeHint());
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QCOMPARE(toggle.trackColor(), ZV::field);
        QCOMPARE(toggle.thumbColor(), QColor(Qt::white));
        // Off: the thumb at the start side (right), the track showing at the left.
        QCOMPARE(pixelAt(&toggle, QPoint(12, toggle.height() / 2)), ZV::field.rgba());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        QCOMPARE(toggle.trackColor(), ZV::primary);
        toggle.setChecked(true);   // jumps to the end of its animation
        toggle.setChecked(false);
        toggle.setChecked(true);
        QCOMPARE(pixelAt(&toggle, QPoint(toggle.width() - 12, toggle.height() / 2)), ZV::primary.rgba());
        QCOMPARE(pixelAt(&toggle, QPoint(16, toggle.height() / 2)), qRgb(255, 255, 255));
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(!toggle.isChecked());
    }
};

QTEST_MAIN(TestSmallControls)
#include "test_small_controls.moc"
