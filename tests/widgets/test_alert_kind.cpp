/*
 * Checks how an alert's kind is worked out from the Arabic text of its message, and what each kind
 * then shows. The first table pairs messages with the kind infer() must return, including texts
 * that fit two kinds and spellings that differ only in their vowel marks. The second fixes the
 * title, closing time, colours and icon of each kind. The two are independent: info appears only
 * in the second, as no message in the first leads to it.
 */
#include <QtTest>

#include "theme/ds/icons.h"
#include "widgets/overlays/alert_kind.h"

using namespace Qt::StringLiterals;

class TestAlertKind : public QObject {
    Q_OBJECT
private slots:
    void infer_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<AlertKind>("expected");
        // The rows need values of type AlertKind to match the column, so the enumerators are
        // converted once here.
        const AlertKind success = AlertKind::success, error = AlertKind::error, warning = AlertKind::warning,
                        offline = AlertKind::offline;

        QTest::newRow("queued change") << u"لا يوجد اتصال: حُفظ الطلب على الجهاز وسيُرسل تلقائياً عند عودة الإنترنت."_s
                                       << offline;
        QTest::newRow("expired session") << u"انتهت الجلسة. سجّل الدخول مرة أخرى."_s << error;
        // The opening word alone gives an error, as the "could not" rows show, but the promise to
        // send once the connection returns takes precedence.
        QTest::newRow("offline list before error list") << u"تعذّر الإرسال وسيتم عند عودة الاتصال"_s << offline;
        // The request to enter a quantity would be a warning by itself, as in the next row. The
        // word for error outranks it.
        QTest::newRow("error list before warning list") << u"خطأ: أدخل الكمية"_s << error;
        QTest::newRow("warning") << u"أدخل البريد الإلكتروني"_s << warning;
        QTest::newRow("plain success") << u"تم الحفظ."_s << success;
        // Success is the result when nothing matches, so empty text and the Latin text in the last
        // row end there too.
        QTest::newRow("empty text") << QString() << success;
        QTest::newRow("could not, with shadda") << u"تعذّر حفظ الملف"_s << error;
        QTest::newRow("could not, without shadda") << u"تعذر حفظ الملف"_s << error;
        // Vowel marks count in the match. This spelling is offline, while the same word without
        // its damma, in the next row, falls through to success. "Could not" above is accepted both
        // with and without its shadda.
        QTest::newRow("will be sent, with damma") << u"سيُرسل الطلب لاحقاً"_s << offline;
        QTest::newRow("will be sent, without damma") << u"سيرسل الطلب لاحقاً"_s << success;
        QTest::newRow("will be carried out, full marks") << u"سيُنفَّذ الإجراء"_s << offline;
        QTest::newRow("will be carried out, damma only") << u"سيُنفذ الإجراء"_s << success;
        QTest::newRow("will be recorded, without shadda") << u"سيُسجل الدفع"_s << success;
        QTest::newRow("will be recorded, full marks") << u"سيُسجَّل الدفع"_s << offline;
        QTest::newRow("stocktake starts") << u"سيبدأ الجرد عند الاتصال"_s << offline;
        QTest::newRow("feminine will be sent") << u"ستُرسل الرسالة"_s << offline;
        QTest::newRow("will be approved") << u"سيُعتمد الجرد"_s << offline;
        QTest::newRow("not available") << u"التنزيل غير متاح الآن"_s << error;
        QTest::newRow("refused") << u"الطلب مرفوض"_s << error;
        QTest::newRow("cannot") << u"لا يمكن حذف المورد"_s << error;
        // A lost connection is an error here and not offline: the message does not say that
        // anything was kept to be sent later.
        QTest::newRow("cut off") << u"انقطع الاتصال"_s << error;
        QTest::newRow("incorrect") << u"الرمز غير صحيح"_s << error;
        QTest::newRow("choose") << u"اختر المستودع"_s << warning;
        QTest::newRow("add") << u"أضف سطراً واحداً على الأقل"_s << warning;
        QTest::newRow("complete") << u"أكمل بيانات الفاتورة"_s << warning;
        // Mentioning a connection and the internet is not enough for offline; the word for "needs"
        // makes this a warning.
        QTest::newRow("needs, masculine") << u"التنزيل يحتاج اتصالاً بالإنترنت."_s << warning;
        QTest::newRow("needs, feminine") << u"الفاتورة تحتاج مورداً"_s << warning;
        QTest::newRow("must") << u"يجب تحديد الكمية"_s << warning;
        QTest::newRow("no connection wins over must") << u"يجب الانتظار: لا يوجد اتصال"_s << offline;
        QTest::newRow("latin text") << u"Saved"_s << success;
    }

    void infer()
    {
        QFETCH(QString, message);
        QFETCH(AlertKind, expected);
        // Compared as integers, so a failure prints the numeric values of the two kinds.
        QCOMPARE(int(AlertKind::infer(message)), int(expected));
    }

    void kinds_data()
    {
        QTest::addColumn<AlertKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("autoCloseMs");   // -1: stays
        QTest::addColumn<QRgb>("accent");
        QTest::addColumn<QRgb>("tint");
        QTest::addColumn<QString>("icon");
        QTest::newRow("success") << AlertKind(AlertKind::success) << u"تمت العملية"_s << 2600 << 0xFF059669u
                                 << 0xFFECFDF5u << u"check"_s;
        QTest::newRow("error") << AlertKind(AlertKind::error) << u"تعذّر إتمام العملية"_s << -1 << 0xFFBA1A1Au
                               << 0xFFFFE9E6u << u"error"_s;
        QTest::newRow("warning") << AlertKind(AlertKind::warning) << u"تنبيه"_s << -1 << 0xFFD97706u << 0xFFFFFBEBu
                                 << u"warning"_s;
        // Offline and info share both colours, so the title, the icon and the closing time are
        // what tell them apart.
        QTest::newRow("offline") << AlertKind(AlertKind::offline) << u"حُفظ على الجهاز"_s << 4000 << 0xFF0051D5u
                                 << 0xFFEFF4FFu << u"cloud_off"_s;
        QTest::newRow("info") << AlertKind(AlertKind::info) << u"معلومة"_s << 3000 << 0xFF0051D5u << 0xFFEFF4FFu
                              << u"info"_s;
    }

    void kinds()
    {
        QFETCH(AlertKind, kind);
        QFETCH(QString, title);
        QFETCH(int, autoCloseMs);
        QFETCH(QRgb, accent);
        QFETCH(QRgb, tint);
        QFETCH(QString, icon);
        QCOMPARE(kind.defaultTitle(), title);
        // A kind that stays open returns no value, which becomes -1 here so that one int column
        // can hold both cases.
        QCOMPARE(kind.autoCloseMs().value_or(-1), autoCloseMs);
        QCOMPARE(kind.accent().rgba(), accent);
        QCOMPARE(kind.tint().rgba(), tint);
        QCOMPARE(kind.icon(), icon);
        // A matching name does not prove that there is a picture behind it, so the icon is also
        // looked up among the bundled ones.
        QVERIFY2(icons::exists(icon), "the icon must be bundled");
    }
};

QTEST_MAIN(TestAlertKind)
#include "test_alert_kind.moc"
