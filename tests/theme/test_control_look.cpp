// How the shared controls draw themselves under the panel's style and sheet:
// the drop-down's chevron, the side multi-line text starts on, and the focus
// ring of buttons. Each check reads the rendered pixels (kept as pictures when
// KORVANE_SCREENSHOTS names a folder).
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "screenshots.h"
#include "theme/ds/zv.h"
#include "widget_rig.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/wrapping_label.h"
#include "widgets/frames/info_row.h"
#include "widgets/forms/form_panel.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/prompt_dialogs.h"
#include "widgets/overlays/reason_dialog.h"
#include "widgets/widgets.h"

using namespace Qt::StringLiterals;

namespace {

// Dark enough to be drawn ink rather than an outline, a fill or the page.
bool dark(QRgb pixel)
{
    return qGray(pixel) < 150;
}

int distance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The box of the dark pixels of an image; null when there are none.
QRect darkBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The darkest pixel of an image.
QColor darkest(const QImage &image)
{
    QRgb best = qRgb(255, 255, 255);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(best))
                best = image.pixel(x, y);
    return QColor(best);
}

// The widget as drawn over the page's colour (a transparent widget would grab as black).
QImage grabbed(QWidget *widget, const QString &name, const QColor &under = ZV::page)
{
    QApplication::processEvents();
    const QImage drawn = test_support::screenshot(widget, name);
    QImage image(drawn.size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(drawn.devicePixelRatio());
    image.fill(under);
    QPainter painter(&image);
    painter.drawImage(QPoint(0, 0), drawn);
    return image;
}

FieldSpec fieldOf(const QString &key, const QString &label, FieldType type)
{
    FieldSpec spec;
    spec.key = key;
    spec.label = label;
    spec.type = type;
    return spec;
}

const QString arabicNote = u"ملاحظة داخلية عن المشترك"_s;

} // namespace

class TestControlLook : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QMainWindow> m_window;
    QWidget *page() const { return m_window->centralWidget(); }

    void activate()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QApplication::processEvents();
    }

private slots:
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void init()
    {
        m_window = test_support::shownWindow(QSize(720, 560));
        QVERIFY(m_window);
        new QVBoxLayout(page());
    }

    void cleanup()
    {
        m_window.reset();
        test_support::endWaits();
    }

    // A double-click on a code, a password, a phone number or an amount selects
    // and copies it whole in every place that lets the user select text: a
    // details row, the one-time password notice, a field, a read-only field and
    // a note; the toolkit's own word would stop at the hyphen.
    void aDoubleClickSelectsTheWholeValue_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("clicked");   // the value up to the character double-clicked
        QTest::newRow("details row, password") << u"info row"_s << u"Kv-48271"_s << u"Kv-4827"_s;
        QTest::newRow("details row, amount") << u"info row"_s << u"-1,250.5"_s << u"-1,25"_s;
        QTest::newRow("one-time password notice") << u"notice"_s << u"Kv-48271"_s << u"Kv-4827"_s;
        QTest::newRow("field, code") << u"field"_s << u"WH-RYD-1001"_s << u"WH-RY"_s;
        QTest::newRow("read-only field, phone") << u"read-only field"_s << u"+966 50 123 4567"_s << u"+966 50 1"_s;
        QTest::newRow("note") << u"note"_s << u"Kv-48271"_s << u"Kv-4827"_s;
    }

    void aDoubleClickSelectsTheWholeValue()
    {
        QFETCH(QString, place);
        QFETCH(QString, value);
        QFETCH(QString, clicked);
        QWidget *target = nullptr;
        QPoint at;
        std::function<QString()> selected;
        const auto inLabel = [&](QLabel *label) {
            // The value reads left to right, at the side its alignment gives.
            const QFontMetrics metrics(label->font());
            const QRect box = label->contentsRect();
            const bool right = QStyle::visualAlignment(label->layoutDirection(), label->alignment()) & Qt::AlignRight;
            const int left = right ? box.right() - metrics.horizontalAdvance(value) : box.left();
            at = QPoint(left + metrics.horizontalAdvance(clicked) + 2, box.center().y());
            target = label;
            selected = [label] { return label->selectedText(); };
        };
        if (place == u"info row") {
            auto *row = new InfoRow(u"كلمة المرور"_s, value, page());
            page()->layout()->addWidget(row);
            QApplication::processEvents();
            inLabel(row->valueLabel());
        } else if (place == u"notice") {
            auto *notice = new NoticeDialog(u"تم إنشاء المندوب"_s, u"احفظ كلمة المرور الآن"_s,
                                            QList<NoticeLine>{{u"الهاتف"_s, u"0501234567"_s}, {u"كلمة المرور"_s, value}},
                                            u"تم"_s, page());
            page()->layout()->addWidget(notice);
            QApplication::processEvents();
            inLabel(notice->lines().at(1)->valueLabel());
        } else if (place == u"note") {
            auto *note = new QPlainTextEdit(value, page());
            page()->layout()->addWidget(note);
            QApplication::processEvents();
            QTextCursor cursor(note->document());
            cursor.setPosition(int(clicked.size()));
            at = note->cursorRect(cursor).center() + QPoint(-2, 0);
            target = note->viewport();
            selected = [note] { return note->textCursor().selectedText(); };
        } else {
            // A field whose cursor's place the test may read.
            struct Field : QLineEdit {
                using QLineEdit::QLineEdit;
                using QLineEdit::cursorRect;
            };
            auto *field = new Field(value, page());
            field->setReadOnly(place == u"read-only field");
            page()->layout()->addWidget(field);
            QApplication::processEvents();
            field->setCursorPosition(int(clicked.size()));
            at = field->cursorRect().center() + QPoint(-2, 0);
            field->deselect();
            target = field;
            selected = [field] { return field->selectedText(); };
        }
        QVERIFY(target);
        QApplication::clipboard()->clear();
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        QCOMPARE(selected(), value);
        QTest::keySequence(place == u"note" ? static_cast<QWidget *>(target->parentWidget()) : target, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), value);
    }

    // A closed drop-down, outlined or flat, ends in a chevron at the end side
    // of its field: the left when right to left, the right when left to right.
    void aDropDownEndsInItsChevron_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("outlined") << QString() << true << true;
        QTest::newRow("flat") << u"flat"_s << true << true;
        QTest::newRow("outlined, disabled") << QString() << true << false;
        QTest::newRow("flat, disabled") << u"flat"_s << true << false;
        QTest::newRow("outlined, left to right") << QString() << false << true;
        QTest::newRow("flat, left to right") << u"flat"_s << false << true;
    }

    void aDropDownEndsInItsChevron()
    {
        QFETCH(QString, variant);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, enabled);
        // An empty entry: the only thing drawn dark is the chevron.
        auto *combo = new QComboBox;
        combo->addItem(QString());
        combo->setFixedSize(260, 48);
        if (!variant.isEmpty())
            combo->setProperty("variant", variant);
        combo->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        combo->setEnabled(enabled);
        page()->layout()->addWidget(combo);
        const QImage image = grabbed(combo, u"dropdown_%1_%2_%3"_s.arg(variant.isEmpty() ? u"outlined"_s : variant,
                                                                          rightToLeft ? u"rtl"_s : u"ltr"_s,
                                                                          enabled ? u"on"_s : u"off"_s));
        if (!enabled) {
            // Paler than an enabled one, but there, in the same place.
            const QColor ink = darkest(image);
            QVERIFY2(qGray(ink.rgb()) > qGray(ZV::muted.rgb()) + 40, qPrintable(ink.name()));
            QVERIFY2(qGray(ink.rgb()) < 235, qPrintable(ink.name()));
            return;
        }
        const QRect box = darkBox(image);
        QVERIFY2(!box.isNull(), "no chevron drawn");
        QVERIFY2(box.width() >= 8 && box.width() <= 20 && box.height() >= 4 && box.height() <= 14,
                 qPrintable(u"%1x%2"_s.arg(box.width()).arg(box.height())));
        QVERIFY2(std::abs(box.center().y() - image.height() / 2) <= 3, qPrintable(QString::number(box.center().y())));
        const int end = rightToLeft ? box.left() : image.width() - 1 - box.right();
        QVERIFY2(end >= 4 && end <= 36, qPrintable(u"%1 pixels from the end"_s.arg(end)));
        QVERIFY2(distance(darkest(image), ZV::muted) <= 24, qPrintable(darkest(image).name()));
    }

    // The form's own select field draws it too.
    void aFormSelectShowsTheChevron()
    {
        FieldSpec role = fieldOf(u"role"_s, u"الوظيفة"_s, FieldType::select);
        auto *form = new FormPanel({.fields = {role}, .onSubmit = [](Json) -> QCoro::Task<SubmitResult> {
                                        co_return SubmitResult{};
                                    }});
        page()->layout()->addWidget(form);
        QComboBox *combo = form->comboBox(u"role"_s);
        QVERIFY(combo);
        combo->setCurrentIndex(-1);
        const QImage image = grabbed(combo, u"dropdown_form_select"_s);
        const QRect box = darkBox(image);
        QVERIFY2(!box.isNull() && box.left() <= 36 && box.right() < image.width() / 2, "no chevron at the left end");
    }

    // A multi-line field starts Arabic at the right, as a one-line field does,
    // wherever it is made; a field set left to right keeps the left.
    void multiLineTextStartsAtTheWidgetsStart_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("a plain field (a product's notes)") << u"plain"_s << true;
        QTest::newRow("a form's multi-line field (settings, a subscriber's note)") << u"form"_s << true;
        QTest::newRow("the reason prompt") << u"reason"_s << true;
        QTest::newRow("text set after it is shown") << u"later"_s << true;
        QTest::newRow("a field set left to right") << u"plain"_s << false;
    }

    void multiLineTextStartsAtTheWidgetsStart()
    {
        QFETCH(QString, where);
        QFETCH(bool, rightToLeft);
        QPlainTextEdit *edit = nullptr;
        QWidget *shown = nullptr;
        if (where == u"form") {
            auto *form = new FormPanel({.fields = {fieldOf(u"note"_s, u"ملاحظة داخلية"_s, FieldType::multiline)},
                                        .initial = Json{{"note", arabicNote.toStdString()}},
                                        .onSubmit = [](Json) -> QCoro::Task<SubmitResult> { co_return SubmitResult{}; }});
            edit = form->textEdit(u"note"_s);
            shown = form;
        } else if (where == u"reason") {
            auto *dialog = new ReasonDialog(u"سبب الرفض"_s, u"اكتب السبب"_s, u"رفض"_s);
            edit = dialog->field();
            edit->setPlainText(arabicNote);
            shown = dialog;
        } else {
            edit = new QPlainTextEdit(where == u"later" ? QString() : arabicNote);
            shown = edit;
        }
        QVERIFY(edit);
        if (!rightToLeft)
            edit->setLayoutDirection(Qt::LeftToRight);
        page()->layout()->addWidget(shown);
        QApplication::processEvents();
        if (where == u"later")
            edit->setPlainText(arabicNote);
        grabbed(shown, u"multiline_%1_%2"_s.arg(where, rightToLeft ? u"rtl"_s : u"ltr"_s));

        QTextLayout *layout = edit->document()->firstBlock().layout();
        QVERIFY(layout && layout->lineCount() == 1);
        const QRectF line = layout->lineAt(0).naturalTextRect();
        const qreal width = edit->viewport()->width();
        const qreal margin = edit->document()->documentMargin();
        QVERIFY2(line.width() < width / 2, "the test text fills the line");
        if (rightToLeft)
            QVERIFY2(std::abs(line.right() - (width - margin)) <= 2,
                     qPrintable(u"ends at %1 of %2"_s.arg(line.right()).arg(width)));
        else
            QVERIFY2(std::abs(line.left() - margin) <= 2, qPrintable(u"starts at %1"_s.arg(line.left())));
    }

    // Keyboard focus on a button is one ring along its edge in the brand
    // colour (white inside the edge of a filled one): no shaded rectangle over
    // its middle, whose edges read as dark bands at the button's ends, and no
    // square frame.
    void aFocusedButtonShowsOneRing_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("filled") << u"filled"_s;
        QTest::newRow("outlined") << u"outlined"_s;
        QTest::newRow("text (a dialog's cancel)") << u"text"_s;
        QTest::newRow("chip") << u"chip"_s;
    }

    void aFocusedButtonShowsOneRing()
    {
        QFETCH(QString, variant);
        auto *before = new QLineEdit;
        QPushButton *button = variant == u"filled"     ? buttons::filled(u"حفظ"_s)
                              : variant == u"outlined" ? buttons::outlined(u"إلغاء"_s)
                              : variant == u"text"     ? buttons::text(u"إلغاء"_s)
                                                       : buttons::chip(u"الكل"_s);
        button->setFixedWidth(240);
        page()->layout()->addWidget(before);
        page()->layout()->addWidget(button);
        activate();
        const QImage unfocused = grabbed(button, u"focus_%1_off"_s.arg(variant));
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        const QImage image = grabbed(button, u"focus_%1_on"_s.arg(variant));
        const int mid = image.height() / 2;
        const bool filled = variant == u"filled";

        // Along both ends: the ring.
        for (const int x : {1, image.width() - 2}) {
            QVERIFY2(distance(image.pixel(x, mid), ZV::primary) <= 40,
                     qPrintable(u"x %1: %2"_s.arg(x).arg(QColor(image.pixel(x, mid)).name())));
            if (filled) {
                const int inside = x == 1 ? 3 : image.width() - 4;
                QVERIFY2(distance(image.pixel(inside, mid), Qt::white) <= 40,
                         qPrintable(u"x %1: %2"_s.arg(inside).arg(QColor(image.pixel(inside, mid)).name())));
            }
        }
        // Between the ring and the label the button is as it is unfocused.
        for (const int x : {8, 24, 40, image.width() - 41, image.width() - 25, image.width() - 9}) {
            for (const int y : {mid - 8, mid, mid + 8})
                QVERIFY2(distance(image.pixel(x, y), unfocused.pixel(x, y)) <= 6,
                         qPrintable(u"at %1,%2: %3 focused, %4 not"_s.arg(x)
                                        .arg(y)
                                        .arg(QColor(image.pixel(x, y)).name(), QColor(unfocused.pixel(x, y)).name())));
        }
    }

    // The round icon button takes a round ring.
    void aFocusedIconButtonShowsARoundRing()
    {
        auto *before = new QLineEdit;
        QToolButton *button = buttons::icon(u"edit"_s, u"تعديل"_s);
        page()->layout()->addWidget(before);
        page()->layout()->addWidget(button);
        activate();
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        const QImage image = grabbed(button, u"focus_icon_on"_s);
        const int mid = image.height() / 2;
        QVERIFY2(distance(image.pixel(1, mid), ZV::primary) <= 40, qPrintable(QColor(image.pixel(1, mid)).name()));
        // The corners stay clear: the ring is round, not a square frame.
        QVERIFY2(distance(image.pixel(1, 1), ZV::page) <= 8, qPrintable(QColor(image.pixel(1, 1)).name()));
    }

    // The cancel of a confirmation that focuses it first (a dangerous one).
    void aDangerousConfirmationsCancelShowsNoSquareFrame()
    {
        activate();
        QCoro::Task<bool> asked = widgets::confirmDialog(page(), u"حذف"_s, u"سيُحذف المورد نهائياً."_s,
                                                         u"حذف المورد"_s, {.danger = true});
        const QList<ConfirmDialog *> open = ConfirmDialog::openIn(page());
        QCOMPARE(open.size(), 1);
        QPushButton *cancel = open.constFirst()->cancelButton();
        QTRY_VERIFY(cancel->hasFocus());
        // There and back with the keyboard, as a user moving between the two.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(cancel->hasFocus());
        const QImage image = grabbed(cancel, u"focus_confirm_cancel"_s, Qt::white);
        grabbed(m_window.get(), u"focus_confirm_dialog"_s);
        // No frame in the corners of its box: anything drawn there follows the
        // rounded edge.
        for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                    QPoint(image.width() - 1, image.height() - 1)})
            QVERIFY2(distance(image.pixel(corner), Qt::white) <= 8,
                     qPrintable(u"%1,%2: %3"_s.arg(corner.x()).arg(corner.y()).arg(QColor(image.pixel(corner)).name())));
        const int mid = image.height() / 2;
        QVERIFY2(distance(image.pixel(1, mid), ZV::primary) <= 40, qPrintable(QColor(image.pixel(1, mid)).name()));
        open.constFirst()->answer(false);
    }
};

QTEST_MAIN(TestControlLook)
#include "test_control_look.moc"
