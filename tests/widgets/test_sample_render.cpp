/*
 * Builds a window full of sample widgets, saves pictures of it as PNG files and makes coarse
 * checks on the pixels. samplePage() assembles the content, scrolling() fits it to the window, and
 * save() grabs the window, writes the file and hands the same image back to the test. Each test
 * owns its window on the stack and waits until it is exposed before grabbing, so layout and polish
 * have been applied. The alert tests use the same page as a backdrop and open an overlay over it
 * before they save.
 */
#include <QMainWindow>
#include <QScrollArea>
#include <QProgressBar>
#include <QtTest>

#include "models/text_format.h"
#include "test_paths.h"
#include "theme/ds/app_theme.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/controls/busy_indicator.h"
#include "widgets/controls/buttons.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/controls/divider.h"
#include "widgets/frames/info_row.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/frames/page_header.h"
#include "widgets/tables/pager.h"
#include "widgets/frames/stat_tile.h"
#include "widgets/controls/status_chip.h"
#include "widgets/widgets.h"
#include "widgets/frames/zv_card.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/tables/zv_table.h"
#include "widget_rig.h"

using namespace Qt::StringLiterals;

namespace {

// Sample pages of the controls, rendered offscreen for a person to look at.
// The check here is only that each render has its size and is not blank.
QString renderFolder()
{
    // mkpath() also succeeds when the folder is already there, so each save can call this without
    // checking first.
    const QString folder = QString::fromUtf8(test_paths::buildDir) + u"/renders"_s;
    QDir().mkpath(folder);
    return folder;
}

// Reads each third pixel in both directions, about one in nine, which keeps large images quick:
// 1280 by 860 gives 427 x 287 = 122549 samples. An image of one flat colour yields 1, and a null
// image yields 0 because neither loop runs.
int distinctColours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The page may be taller than the window, so it goes into a scroll area. A resizable area
// stretches the page to the viewport instead of leaving it at its size hint. The area takes
// ownership of the page; the area itself has no parent yet, so the caller must pass it on, as the
// tests do with setCentralWidget().
QWidget *scrolling(QWidget *page)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

// grab() draws the widget and its children at the device pixel ratio, so the image is measured in
// device pixels. The image returned is the one in memory, not read back from disk. A second save
// under the same name replaces the first file.
QImage save(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    image.save(renderFolder() + u"/"_s + name + u".png"_s);
    return image;
}

QWidget *samplePage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    AppTheme::setRole(page, "zvRole", u"page"_s);
    page->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(new PageHeader(u"المنتجات"_s, u"كل منتجات الشركة وأرصدتها"_s,
                                     {buttons::filled(u"منتج جديد"_s), buttons::outlined(u"تصدير"_s),
                                      buttons::icon(u"refresh"_s, u"تحديث"_s)}));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 0, 24, 24);
    body->setSpacing(16);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(new StatTile(u"قيمة المخزون"_s, text_format::money(1254300.5), u"inventory_2"_s, ZV::primary));
    tiles->addWidget(new StatTile(u"تحت الحد الأدنى"_s, text_format::plainNumber(12), u"warning"_s, ZV::warning));
    tiles->addWidget(new StatTile(u"مستحقات متأخرة"_s, text_format::money(8450), u"payments"_s, ZV::error));
    body->addLayout(tiles);

    // Rows picked for their edge cases: markup in a name, a name too long for its cell, a fraction
    // below one, a negative price, and a last row with nothing but a code, which sends its other
    // cells through their defaults.
    const QList<Json> rows{
        {{"name", "حليب كامل الدسم ١ لتر"}, {"code", "MLK-001"}, {"qty", 1250.5}, {"price", 45.75}, {"status", "active"}},
        {{"name", "<b>x</b><img src=evil.png>"}, {"code", "SRV-9"}, {"qty", 3}, {"price", 1200000}, {"status", "pending"}},
        {{"name", "اسم طويل جداً لمنتج يحتاج إلى أكثر من سطرين في خلية الجدول حتى يظهر القطع بعلامة الحذف في آخره تماماً"},
         {"code", "LONG-1"}, {"qty", 0.125}, {"price", -12.5}, {"status", "stopped"}},
        {{"code", "EMPTY"}},
    };
    auto chipFor = [](const Json &row) -> QWidget * {
        const QString status = QString::fromStdString(row.value("status", std::string()));
        if (status == u"active"_s)
            return new StatusChip(u"نشط"_s, Tone::positive);
        if (status == u"pending"_s)
            return new StatusChip(u"بانتظار الموافقة"_s, Tone::pending);
        if (status == u"stopped"_s)
            return new StatusChip(u"موقوف"_s, Tone::critical);
        // Reached by an unlisted status and by a row without one: the "EMPTY" row reads as an
        // empty string, which matches none of the cases above.
        return new StatusChip(u"غير معروف"_s, Tone::neutral);
    };
    // Makes a cell builder for one text column. The key is captured as a bare pointer, so it must
    // outlive the table; a string literal does.
    auto text = [](const char *key, bool strong = false) {
        return [key, strong](const Json &row) -> QWidget * {
            return widgets::cellText(QString::fromStdString(row.value(key, std::string())), {.strong = strong});
        };
    };
    auto *table = new ZvTable({
        .columns = {
            {.label = u"المنتج"_s, .cell = text("name", true), .flex = 3},
            {.label = u"الرمز"_s, .cell = [](const Json &row) -> QWidget * {
                 return widgets::cellText(text_format::ltr(QString::fromStdString(row.value("code", std::string()))));
             }},
            {.label = u"الكمية"_s, .cell = [](const Json &row) -> QWidget * {
                 // A missing quantity is passed on as a null Json, which stays distinct from 0.
                 // contains() has to come first, because the row is const and operator[] cannot
                 // add the absent key.
                 return widgets::cellText(text_format::qty(row.contains("qty") ? row["qty"] : Json()));
             }, .numeric = true},
            {.label = u"السعر"_s, .cell = [](const Json &row) -> QWidget * {
                 return widgets::cellText(text_format::money(row.contains("price") ? row["price"] : Json()));
             }, .numeric = true},
            {.label = u"الحالة"_s, .cell = chipFor},
        },
        .rows = rows,
        .onRowTap = [](const Json &) {},
        .trailingWidth = 104,
        .trailing = [](const Json &) -> QWidget * {
            auto *actions = new QWidget;
            auto *row = new QHBoxLayout(actions);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            row->addWidget(buttons::icon(u"edit"_s, u"تعديل"_s));
            row->addWidget(buttons::icon(u"delete"_s, u"حذف"_s, true));
            return actions;
        },
    });
    body->addWidget(table);
    body->addWidget(new Pager(2, 5, [](int) {}));
    // A table with a column but no rows, so that the empty text is drawn too.
    body->addWidget(new ZvTable({.columns = {{.label = u"الاسم"_s}}, .emptyText = u"لا توجد تحويلات واردة"_s}));

    auto *details = new QWidget;
    auto *detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    detailsColumn->setSpacing(0);
    detailsColumn->addWidget(new InfoRow(u"المورد"_s, u"شركة النور للتوريدات"_s));
    detailsColumn->addWidget(new Divider);
    detailsColumn->addWidget(new InfoRow(u"تاريخ الفاتورة"_s, text_format::dateOnly("2024-05-01T10:20:30.000000Z")));
    detailsColumn->addWidget(new Divider);
    // A null string, to show an info row that has no value.
    detailsColumn->addWidget(new InfoRow(u"ملاحظات"_s, QString()));

    auto *controls = new QWidget;
    auto *controlsRow = new QHBoxLayout(controls);
    controlsRow->setContentsMargins(0, 0, 0, 0);
    controlsRow->setSpacing(12);
    // Switches, fields and chips come in pairs, one in a marked state and one plain, so both looks
    // can be compared in one picture.
    auto *on = new ZvSwitch;
    on->setChecked(true);
    controlsRow->addWidget(on);
    controlsRow->addWidget(new ZvSwitch);
    auto *field = new QLineEdit(u"قيمة غير صحيحة"_s);
    AppTheme::setError(field, true);
    controlsRow->addWidget(field);
    auto *plainField = new QLineEdit;
    plainField->setPlaceholderText(u"ابحث بالاسم أو الرمز"_s);
    controlsRow->addWidget(plainField);
    auto *chip = buttons::chip(u"عليه دين"_s);
    chip->setChecked(true);
    controlsRow->addWidget(chip);
    controlsRow->addWidget(buttons::chip(u"الكل"_s));
    controlsRow->addWidget(new BusyIndicator(28));
    auto *progress = new QProgressBar;
    // A QProgressBar runs from 0 to 100 by default, so this fills 40 percent.
    progress->setValue(40);
    progress->setFixedWidth(120);
    controlsRow->addWidget(progress);
    controlsRow->addStretch();

    auto *lower = new QHBoxLayout;
    lower->setSpacing(16);
    // The stretch factors share the width one to two: of 1216 free pixels the details get about
    // 405 and the controls about 811, as far as their minimum sizes allow.
    lower->addWidget(new ZvCard(details), 1);
    lower->addWidget(new ZvCard(controls), 2);
    body->addLayout(lower);
    column->addLayout(body);
    // Takes up spare height, so the content stays at the top of a tall viewport.
    column->addStretch();
    return page;
}

} // namespace

class TestSampleRender : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests; if it fails, QtTest runs none of them.
    void initTestCase() { QVERIFY(test_support::prepareWidgets()); }
    // The windows are each function's own; what they left waiting ends here.
    void cleanup() { test_support::endWaits(); }

    void controlsPage()
    {
        QMainWindow window;
        window.resize(1280, 860);
        window.setCentralWidget(scrolling(samplePage(nullptr)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = save(&window, u"controls"_s);
        // The window size is in logical pixels and the image in device pixels: at a ratio of 2,
        // 1280 x 860 must come out as 2560 x 1720.
        QCOMPARE(image.size(), window.size() * window.devicePixelRatioF());
        QVERIFY(distinctColours(image) > 40);
    }

    void alerts_data()
    {
        QTest::addColumn<AlertKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("action");
        // The kind is wrapped in AlertKind(...) because a value streamed into a row must have
        // exactly the type its column was declared with.
        QTest::newRow("success") << AlertKind(AlertKind::success) << u"تم الحفظ."_s << QString();
        QTest::newRow("error") << AlertKind(AlertKind::error) << u"<b>x</b><img src=evil.png> رفض الخادم الطلب"_s << QString();
        QTest::newRow("warning") << AlertKind(AlertKind::warning) << u"أدخل البريد الإلكتروني"_s << QString();
        QTest::newRow("offline") << AlertKind(AlertKind::offline)
                                 << u"لا يوجد اتصال: حُفظ الطلب على الجهاز وسيُرسل تلقائياً عند عودة الإنترنت."_s
                                 << QString();
        QTest::newRow("info") << AlertKind(AlertKind::info) << u"وصلت طلبية جديدة من المندوب INV-2024-77."_s
                              << u"فتح الطلبيات"_s;
    }

    void alerts()
    {
        QFETCH(AlertKind, kind);
        QFETCH(QString, message);
        QFETCH(QString, action);
        QMainWindow window;
        window.resize(900, 640);
        window.setCentralWidget(scrolling(samplePage(nullptr)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        alert_popup::showAlert(&window, message, kind, {.actionLabel = action, .onAction = [] {}});
        // Checked before the route is dereferenced for the card's geometry below.
        QVERIFY(alert_popup::currentRoute());
        const QImage image = save(&window, u"alert-"_s + kind.name());
        QCOMPARE(image.size(), window.size() * window.devicePixelRatioF());
        QVERIFY(distinctColours(image) > 40);
        // The card is white in its middle column and carries the accent at its top.
        const QRect card = alert_popup::currentRoute()->content()->geometry();
        // Samples two pixels below the top edge, inside the accent and not on its border. rgb()
        // leaves out alpha, so just the colour is compared.
        QCOMPARE(image.pixelColor(card.center().x(), card.top() + 2).rgb(), kind.accent().rgb());
    }

    void alertOverConfirmation()
    {
        QMainWindow window;
        window.resize(900, 640);
        window.setCentralWidget(scrolling(samplePage(nullptr)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto confirmation = widgets::confirmDialog(&window, u"حذف"_s, u"سيُحذف المنتج نهائياً. هل تريد المتابعة؟"_s,
                                                   u"حذف المنتج"_s, {.danger = true});
        // Saved before the alert opens, so there is one picture of the dialog alone and one with
        // the alert above it.
        save(&window, u"confirm"_s);
        alert_popup::showAlert(&window, u"تعذّر الاتصال بالخادم"_s, AlertKind::error);
        const QImage image = save(&window, u"alert-over-confirm"_s);
        QVERIFY(distinctColours(image) > 20);
        // Answers the dialog while its window still exists. constFirst() needs a non-empty list,
        // so the confirmation must still be open beneath the alert.
        ConfirmDialog::openIn(&window).constFirst()->answer(false);
    }
};

QTEST_MAIN(TestSampleRender)
#include "test_sample_render.moc"
