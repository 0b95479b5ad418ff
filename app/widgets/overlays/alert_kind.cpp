/*
 * Turns an alert's wording into a kind, and a kind into its look and lifetime. infer searches
 * three fixed fragment lists in order and falls back to success. The remaining methods are plain
 * switches over the stored value; they share no state and can be called in any order.
 */
#include "widgets/overlays/alert_kind.h"

#include "theme/ds/zv.h"

namespace {

// The fragments are matched code point for code point, so each is written with
// exactly the diacritics it must carry.
const QStringList &offlineFragments()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The other two lists work the same way.
    static const QStringList fragments{
        QStringLiteral("لا يوجد اتصال"), QStringLiteral("عند عودة"), QStringLiteral("سيُرسل"),
        QStringLiteral("سيُنفَّذ"),      QStringLiteral("سيُعتمد"),  QStringLiteral("ستُرسل"),
        QStringLiteral("سيبدأ الجرد"),   QStringLiteral("سيُسجَّل"),
    };
    return fragments;
}

const QStringList &errorFragments()
{
    static const QStringList fragments{
        QStringLiteral("تعذّر"),    QStringLiteral("تعذر"),   QStringLiteral("خطأ"),
        QStringLiteral("غير صحيح"), QStringLiteral("انتهت"),  QStringLiteral("مرفوض"),
        QStringLiteral("لا يمكن"),  QStringLiteral("انقطع"),  QStringLiteral("غير متاح"),
    };
    return fragments;
}

const QStringList &warningFragments()
{
    static const QStringList fragments{
        QStringLiteral("اختر"),  QStringLiteral("أدخل"), QStringLiteral("أضف"), QStringLiteral("أكمل"),
        QStringLiteral("يحتاج"), QStringLiteral("يجب"),  QStringLiteral("تحتاج"),
    };
    return fragments;
}

bool containsAny(QStringView message, const QStringList &fragments)
{
    for (const QString &fragment : fragments)
        if (message.contains(fragment, Qt::CaseSensitive))
            return true;
    return false;
}

} // namespace

// The order settles messages that match more than one list: "خطأ: أدخل الرقم" holds an error and a
// warning fragment and becomes an error, because the error list is searched first. An empty
// message matches nothing and becomes success.
AlertKind AlertKind::infer(QStringView message)
{
    if (containsAny(message, offlineFragments()))
        return offline;
    if (containsAny(message, errorFragments()))
        return error;
    if (containsAny(message, warningFragments()))
        return warning;
    return success;
}

QString AlertKind::defaultTitle() const
{
    // There is no default label, so a compiler that checks enum switches can report a kind added
    // without a title.
    switch (m_value) {
    case success: return QStringLiteral("تمت العملية");
    case error: return QStringLiteral("تعذّر إتمام العملية");
    case warning: return QStringLiteral("تنبيه");
    case offline: return QStringLiteral("حُفظ على الجهاز");
    case info: return QStringLiteral("معلومة");
    }
    return {};
}

QColor AlertKind::accent() const
{
    switch (m_value) {
    case success: return ZV::success;
    case error: return ZV::error;
    case warning: return ZV::warning;
    case offline:
    case info: break;
    }
    return ZV::primary;
}

QColor AlertKind::tint() const
{
    // The literals run alpha, red, green, blue: 0xFFECFDF5 is opaque with red EC, green FD, blue
    // F5. offline and info leave the switch and share the last colour, as they share the accent.
    switch (m_value) {
    case success: return QColor::fromRgba(0xFFECFDF5u);
    case error: return QColor::fromRgba(0xFFFFE9E6u);
    case warning: return QColor::fromRgba(0xFFFFFBEBu);
    case offline:
    case info: break;
    }
    return QColor::fromRgba(0xFFEFF4FFu);
}

QString AlertKind::icon() const
{
    switch (m_value) {
    case success: return QStringLiteral("check");
    case error: return QStringLiteral("error");
    case warning: return QStringLiteral("warning");
    case offline: return QStringLiteral("cloud_off");
    case info: break;
    }
    return QStringLiteral("info");
}

std::optional<int> AlertKind::autoCloseMs() const
{
    // error and warning leave the switch and give no value, so a caller must test the result
    // before using it as a time.
    switch (m_value) {
    case success: return 2600;
    case offline: return 4000;
    case info: return 3000;
    case error:
    case warning: break;
    }
    return std::nullopt;
}

QString AlertKind::name() const
{
    switch (m_value) {
    case success: return QStringLiteral("success");
    case error: return QStringLiteral("error");
    case warning: return QStringLiteral("warning");
    case offline: return QStringLiteral("offline");
    case info: break;
    }
    return QStringLiteral("info");
}
