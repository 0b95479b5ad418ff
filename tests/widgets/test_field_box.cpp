// The labelled field of hand-built forms: label, input, note and error line.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "widget_rig.h"
#include "widgets/controls/elided_label.h"
#include "widgets/forms/field_box.h"

using namespace Qt::StringLiterals;

class TestFieldBox : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test builds a widget.
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }

    void showsNoteAndErrorOnlyWhileSet()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *input = new QLineEdit;
        auto *box = new FieldBox(u"الكمية"_s, input);
        layout->addWidget(box);
        layout->addStretch();
        window.resize(400, 300);
        window.show();
        // isVisible() and geometry() mean something only once the window is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Height with neither note nor error, compared again at the end to prove that hidden lines
        // leave no gap.
        const int bare = box->sizeHint().height();

        box->setNote(u"اكتب اسماً جديداً ليُنشأ صنف"_s);
        QVERIFY(box->noteLabel()->isVisible());
        QVERIFY(box->sizeHint().height() > bare);
        box->setError(u"الكمية مطلوبة"_s);
        QVERIFY(box->errorLabel()->isVisible());
        // The input carries the error state as a dynamic property, set and cleared along with the
        // error line.
        QVERIFY(input->property("error").toBool());
        // Top to bottom: label, input, note, error.
        QVERIFY(box->noteLabel()->geometry().top() > input->geometry().bottom());
        QVERIFY(box->errorLabel()->geometry().top() > box->noteLabel()->geometry().bottom());

        // An empty text is how a caller removes the line.
        box->setError({});
        box->setNote({});
        QVERIFY(!box->errorLabel()->isVisible());
        QVERIFY(!box->noteLabel()->isVisible());
        QVERIFY(!input->property("error").toBool());
        QCOMPARE(box->sizeHint().height(), bare);
    }

    void textsArePlain()
    {
        FieldBox box(u"<b>المورد</b>"_s, new QComboBox);
        box.setError(u"<i>x</i>"_s);
        box.setNote(u"<a href='y'>y</a>"_s);
        const QList<QLabel *> labels = box.findChildren<QLabel *>();
        // Without this check the loop would pass on a box that has no labels.
        QVERIFY(!labels.isEmpty());
        for (QLabel *label : labels)
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // The markup comes back whole, neither stripped nor escaped.
        QCOMPARE(box.label(), u"<b>المورد</b>"_s);
        QCOMPARE(box.noteLabel()->text(), u"<a href='y'>y</a>"_s);
    }

    void anErrorMarksTheNewInputToo()
    {
        FieldBox box(u"المخزن"_s);
        QCOMPARE(box.input(), nullptr);
        // Set while there is no input to mark; the box has to remember it and apply it in
        // setInput().
        box.setError(u"اختر المخزن"_s);
        auto *combo = new QComboBox;
        box.setInput(combo);
        QCOMPARE(box.input(), combo);
        QCOMPARE(combo->parentWidget(), &box);
        QVERIFY(combo->property("error").toBool());
        // The pointer turns null when the combo is destroyed, which shows that setInput() disposes
        // of the input it replaces. The retry allows for a deletion that waits for the event loop.
        QPointer<QWidget> old(combo);
        box.setInput(new QLineEdit);
        QTRY_VERIFY(!old);
    }
};

QTEST_MAIN(TestFieldBox)
#include "test_field_box.moc"
