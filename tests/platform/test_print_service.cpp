/*
 * Drives DialogPrintService through a real QPrintDialog and checks how a print ends when the
 * dialog is cancelled, confirmed or destroyed, and when the painting throws. Each case first calls
 * whenDialogOpens, whose timer answers the dialog while awaitTask waits for the print. What the
 * dialog and the painting saw comes back through captured locals, read after the wait.
 */
#include <memory>
#include <stdexcept>

#include <QPrintDialog>
#include <QPrinter>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include "await_task.h"
#include "desktop/dialog_print_service.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {

// Answers the print dialog once it is up, from the event loop, as a user would.
void whenDialogOpens(QObject *context, std::function<void(QPrintDialog *)> act)
{
    // One timer serves one dialog, so every print needs its own call. The context owns it, in case
    // no dialog comes up.
    auto *poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, context, [poll, act] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(widget); dialog && dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(dialog);
                // Leaves at once: act may have destroyed widgets that are still in the list being
                // walked.
                return;
            }
        }
    });
    poll->start();
}

} // namespace

// The real dialog, driven without a nested event loop.
class TestPrintService : public QObject {
    Q_OBJECT
private slots:
    void cancelPaintsNothing()
    {
        platform::DialogPrintService service;
        int painted = 0;
        QString jobName;
        whenDialogOpens(this, [&](QPrintDialog *dialog) {
            // Read while the dialog is up, so the title must be on the printer before the user
            // confirms.
            jobName = dialog->printer()->docName();
            dialog->reject();
        });
        const bool printed = awaitTask(service.print(u"كشف مندوب"_s, [&](QPagedPaintDevice &) { ++painted; }));
        QVERIFY(!printed);
        QCOMPARE(painted, 0);
        QCOMPARE(jobName, u"كشف مندوب"_s);
    }

    // Once confirmed, the printer is painted on a worker: the window's thread
    // only waits for it, and what the painting throws reaches the caller.
    void confirmedPrintPaintsOffTheWindowThread()
    {
        platform::DialogPrintService service;
        QThread *paintedOn = nullptr;
        QPagedPaintDevice *device = nullptr;
        QPrinter *shown = nullptr;
        whenDialogOpens(this, [&](QPrintDialog *dialog) {
            shown = dialog->printer();
            dialog->accept();
        });
        const bool printed = awaitTask(service.print(u"كشف مندوب"_s, [&](QPagedPaintDevice &on) {
            paintedOn = QThread::currentThread();
            device = &on;
        }));
        QVERIFY(printed);
        QVERIFY(paintedOn);
        QVERIFY(paintedOn != QThread::currentThread());
        // The painting gets the very printer the dialog worked on, so the choices made there
        // apply. Only the addresses are compared, as the printer may be gone by now.
        QCOMPARE(device, static_cast<QPagedPaintDevice *>(shown));

        whenDialogOpens(this, [&](QPrintDialog *dialog) { dialog->accept(); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(service.print(u"مستند"_s, [](QPagedPaintDevice &) {
                                     throw std::runtime_error("no font");
                                 })));
    }

    void dialogGoneWithItsWindowCountsAsCancelled()
    {
        auto window = std::make_unique<QWidget>();
        window->show();
        platform::DialogPrintService service(window.get());
        int painted = 0;
        // Destroys the parent window with the dialog open, with no accept or reject; the print
        // must still finish, with false.
        whenDialogOpens(this, [&](QPrintDialog *) { window.reset(); });
        const bool printed = awaitTask(service.print(u"مستند"_s, [&](QPagedPaintDevice &) { ++painted; }));
        QVERIFY(!printed);
        QCOMPARE(painted, 0);
    }
};

QTEST_MAIN(TestPrintService)
#include "test_print_service.moc"
