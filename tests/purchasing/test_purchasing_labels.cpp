// The purchasing pages' shared wordings and the id rule of their paths.
#include <QtTest>

#include "json_text.h"
#include "screen_rig.h"
#include "platform/app_assets.h"
#include "screens/purchasing/purchasing_labels.h"
#include "theme/ds/app_theme.h"
#include "alert_log.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;
using test_support::j;
using purchasing::StatusLabel;

Q_DECLARE_METATYPE(StatusLabel)
Q_DECLARE_METATYPE(Tone)

namespace {
} // namespace

class TestPurchasingLabels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test_support::prepareScreens(); }

    void wordsStatuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("unknown as sent") << u"on_hold"_s << u"on_hold"_s << Tone::neutral;
        QTest::newRow("case matters") << u"Posted"_s << u"Posted"_s << Tone::neutral;
        QTest::newRow("empty") << QString() << QString() << Tone::neutral;
    }

    void wordsStatuses()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(Tone, tone);
        const StatusLabel shown = purchasing::invoiceStatus(status);
        QCOMPARE(shown.label, label);
        QCOMPARE(shown.tone, tone);
    }

    // The fallbacks: any terms but credit read as cash, an unknown method as sent.
    void wordsTermsAndMethods()
    {
        QCOMPARE(purchasing::termsLabel(u"credit"_s), u"آجل"_s);
        QCOMPARE(purchasing::termsLabel(u"monthly"_s), u"نقدي"_s);
        QCOMPARE(purchasing::termsLabel(QString()), u"نقدي"_s);
        QCOMPARE(purchasing::paymentMethodLabel(u"card"_s), u"card"_s);
        QCOMPARE(purchasing::_iso(QDate(2024, 5, 1)), u"2024-05-01"_s);
        QCOMPARE(purchasing::_iso(QDate(987, 1, 2)), u"0987-01-02"_s);
        QCOMPARE(purchasing::_iso(QDate()), QString());
    }

    void readsIds_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("integer") << QByteArray("12") << u"12"_s;
        QTest::newRow("text of digits") << QByteArray("'0012'") << u"12"_s;
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << u"18446744073709551615"_s;
        QTest::newRow("negative integer") << QByteArray("-3") << u"-3"_s;
        QTest::newRow("real") << QByteArray("12.5") << QString();
        QTest::newRow("whole real") << QByteArray("12.0") << QString();
        QTest::newRow("signed text") << QByteArray("'+12'") << QString();
        QTest::newRow("spaced text") << QByteArray("' 12'") << QString();
        QTest::newRow("path in text") << QByteArray("'12/../5'") << QString();
        QTest::newRow("Arabic-Indic digits") << QByteArray("'١٢'") << QString();
        QTest::newRow("too large text") << QByteArray("'99999999999999999999'") << QString();
        QTest::newRow("empty text") << QByteArray("''") << QString();
        QTest::newRow("null") << QByteArray("null") << QString();
        QTest::newRow("true") << QByteArray("true") << QString();
        QTest::newRow("object") << QByteArray("{'id':1}") << QString();
    }

    void readsIds()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, segment);
        const std::optional<QString> read = purchasing::idSegment(j(id.constData()));
        QCOMPARE(read.value_or(QString()), segment);
        QCOMPARE(read.has_value(), !segment.isEmpty());
    }

    void aBadIdBuildsNoPathAndSaysSo()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        AlertLog alerts(&window);
        QCOMPARE(purchasing::idPath(&window, u"/admin/purchasing/invoices/"_s, j("7"), u"/post"_s),
                 std::optional<QString>(u"/admin/purchasing/invoices/7/post"_s));
        QVERIFY(alerts.isEmpty());
        QCOMPARE(purchasing::idPath(&window, u"/admin/purchasing/invoices/"_s, j("'7x'"), u"/post"_s),
                 std::optional<QString>());
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.last().message, QString::fromUtf16(purchasing::badIdMessage));
        QCOMPARE(alerts.last().kind, AlertKind::error);
    }
};

QTEST_MAIN(TestPurchasingLabels)
#include "test_purchasing_labels.moc"
