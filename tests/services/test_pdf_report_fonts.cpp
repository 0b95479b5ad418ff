#include <QTemporaryDir>
#include <QtTest>

#include "await_task.h"
#include "recording_print_service.h"
#include "services/pdf_report.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

// A program of its own: the assets folder is fixed for the whole process at
// its first use, and here it holds no fonts.
class TestPdfReportFonts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_emptyAssets.isValid());
        qputenv("KORVANE_ASSETS_DIR", m_emptyAssets.path().toLocal8Bit());
    }

    void missingFontFailsTheBuild()
    {
        PdfReportData data;
        data.title = u"مستند"_s;
        QVERIFY_THROWS_EXCEPTION(PdfReportError, pdf_report::buildReportPdf(data));
        try {
            pdf_report::buildReportPdf(data);
        } catch (const PdfReportError &error) {
            QVERIFY(!error.message().isEmpty());
        }
    }

    void failedBuildPrintsNothingAndReachesTheCaller()
    {
        QStringList logged;
        pdf_report::onReportPrinted = [&](const QString &title) { logged.append(title); };
        const auto reset = qScopeGuard([] { pdf_report::onReportPrinted = nullptr; });
        RecordingPrintService printer;
        PdfReportData data;
        data.title = u"مستند"_s;
        QVERIFY_THROWS_EXCEPTION(PdfReportError, awaitTask(pdf_report::printReport(data, printer)));
        QCOMPARE(printer.jobs().size(), 1);
        QVERIFY(!printer.jobs().first().printed);
        QVERIFY(printer.jobs().first().pdf.isEmpty());
        QVERIFY(logged.isEmpty());
    }

private:
    QTemporaryDir m_emptyAssets;
};

// A report lays out its text with the fonts of a QGuiApplication, which QTEST_MAIN
// makes in a program without Qt Widgets (no widget is needed).
QTEST_MAIN(TestPdfReportFonts)
#include "test_pdf_report_fonts.moc"
