/*
 * Checks that the reason dialog gives its caller either a trimmed, non-empty text or nothing. The
 * helper coroutine awaits the dialog and writes the answer through a pointer into the test's local
 * variable. The test opens it on a fresh window, types, ends it in the way the data row names, and
 * waits for that variable to be filled.
 */
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "await_task.h"
#include "platform/app_assets.h"
#include "theme/ds/app_theme.h"
#include "widget_rig.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/overlays/reason_dialog.h"

using namespace Qt::StringLiterals;

namespace {

// The outer optional says whether the dialog has answered at all, the inner one whether it gave a
// reason. The target is written after the dialog ends, so it must outlive the coroutine.
QCoro::Task<> ask(QWidget *window, std::optional<std::optional<QString>> *result)
{
    auto asking = reason_dialog::askReason(window, u"رفض الطلبية"_s, u"سبب الرفض"_s, u"رفض"_s);
    *result = co_await std::move(asking);
}

} // namespace

class TestReasonDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareWidgets(); }

    void answersWithTheTrimmedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("confirmed, trimmed") << u"  الكمية غير متوفرة \n"_s << u"confirm"_s << u"الكمية غير متوفرة"_s;
        QTest::newRow("blank gives none") << u"   "_s << u"confirm"_s << QString();
        QTest::newRow("cancelled gives none") << u"سبب"_s << u"cancel"_s << QString();
        QTest::newRow("dismissed gives none") << u"سبب"_s << u"dismiss"_s << QString();
        QTest::newRow("gone with its window gives none") << u"سبب"_s << u"gone"_s << QString();
    }

    void answersWithTheTrimmedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        auto window = std::make_unique<QWidget>();
        window->setLayout(new QVBoxLayout);
        window->resize(800, 600);
        // A local window, so the last branch below can destroy it with the dialog still open; the
        // result is declared apart from it and survives.
        window->show();
        std::optional<std::optional<QString>> result;
        auto task = ask(window.get(), &result);
        QTRY_COMPARE(ReasonDialog::openIn(window.get()).size(), 1);
        ReasonDialog *dialog = ReasonDialog::openIn(window.get()).first();
        QCOMPARE(dialog->title(), u"رفض الطلبية"_s);
        QCOMPARE(dialog->field()->placeholderText(), u"سبب الرفض"_s);
        QCOMPARE(dialog->confirmButton()->text(), u"رفض"_s);
        dialog->field()->setPlainText(typed);
        if (how == u"confirm"_s)
            dialog->confirmButton()->click();
        else if (how == u"cancel"_s)
            dialog->cancelButton()->click();
        else if (how == u"dismiss"_s)
            QTest::keyClick(OverlayLayer::of(window.get())->routes().last(), Qt::Key_Escape);
        else
            window.reset();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->value_or(QString()), expected);
        // An empty expected text stands for no reason at all. Typing blanks and confirming must
        // therefore give a disengaged optional, and an engaged empty string would fail here.
        QCOMPARE(result->has_value(), !expected.isEmpty());
    }
};

QTEST_MAIN(TestReasonDialog)
#include "test_reason_dialog.moc"
