// The purchasing pages' shared wordings.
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

// Both macros specialise a Qt template, so they stay outside the unnamed namespace. The Tone one
// lets addColumn and QFETCH carry a Tone in a data row.
Q_DECLARE_METATYPE(StatusLabel)
Q_DECLARE_METATYPE(Tone)

namespace {
} // namespace

// Calls the wording functions directly and opens no page, so a failure here points at the wording
// and not at a screen.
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
        // The capital P keeps this from matching a known status: the text comes back unchanged,
        // with the neutral tone.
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
        // A year below 1000 is padded to four digits, so 987 gives 0987.
        QCOMPARE(purchasing::_iso(QDate(987, 1, 2)), u"0987-01-02"_s);
        // An invalid date gives an empty string, not a row of zeros.
        QCOMPARE(purchasing::_iso(QDate()), QString());
    }
};

QTEST_MAIN(TestPurchasingLabels)
#include "test_purchasing_labels.moc"
