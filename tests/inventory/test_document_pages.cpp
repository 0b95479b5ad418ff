/*
 * Checks the inventory document pages: the list with its post, reverse, export and create actions,
 * the details page, and the printout. List tests sign in with chosen permissions, register
 * listAnswer as the fixture reply, open the page and then read the table or press its buttons,
 * looking at the requests and alerts that follow. Details tests build the page straight from a
 * document and a product list, with no list load. Labels, routes and the report's contents are
 * checked on the document_pages functions alone. Sign-in and routes come before a list page is
 * opened, because its buttons and rows depend on them.
 */
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "json_text.h"
#include "look_check.h"
#include "pdf_inspect.h"
#include "screenshots.h"
#include "screen_test.h"
#include "models/json_read.h"
#include "platform/app_assets.h"
#include "screens/inventory/document_form_page.h"
#include "screens/inventory/document_pages.h"
#include "screens/shell/app_shell.h"
#include "theme/ds/app_theme.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/info_row.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/confirm_dialog.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/tables/pager.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;
using test_support::j;
using namespace inventory;
using test_support::awaitTask;

namespace {

// A list answer with one row per status, a paged "documents" and a stray non-object.
Json listAnswer()
{
    // The rows differ in what they lack. D-8 has a text id, a null representative and lines that
    // are not an array; D-9 has an empty representative object and no warehouse; D-10 gives its
    // representative as plain text. The trailing 5 is not an object and must be skipped, so seven
    // entries make six table rows.
    return j("{'data':{'documents':{'data':["
             "{'id':7,'number':'D-7','status':'draft','warehouse':{'name':'الرئيسي'},'representative':{'name':'خالد'},"
             "'lines':[{},{}],'created_at':'2025-03-04T14:05:10.5Z'},"
             "{'id':'8','number':'D-8','status':'posted','warehouse':{'name':'جدة'},'representative':null,'lines':'x'},"
             "{'id':9,'number':'D-9','status':'reversed','representative':{}},"
             "{'id':10,'number':'D-10','status':'pending','representative':'نص'},"
             "{'id':11,'number':'D-11','status':'rejected'},"
             "{'id':12,'number':'D-12','status':'archived'},"
             "5],'current_page':1,'last_page':3},"
             "'products':[{'id':1,'name':'سكر'}],'companyId':12}}");
}

// The routes registered with this helper come from the code under test, so a wrong path would
// match itself here. routesByType compares the paths with literals, and that is what pins them
// down.
QString pathOf(const QString &type)
{
    return document_pages::_routes(type).listPath;
}

QStringList headings(const ZvTable *table)
{
    QStringList labels;
    for (const ZvColumn &column : table->columns())
        labels << column.label;
    return labels;
}

// Counts the tool buttons that exist in the row's trailing cell, whether or not they are visible;
// a row without such a cell counts as 0.
int shownButtons(ZvTable *table, int row)
{
    QWidget *cell = table->trailingCell(row);
    return cell ? int(cell->findChildren<QToolButton *>().size()) : 0;
}

StatusChip *chipAt(ZvTable *table, int row, int column)
{
    // The chip may be the cell widget itself or sit inside a wrapper, so both are tried. The
    // result is null when there is neither.
    QWidget *cell = table->cell(row, column);
    if (auto *chip = qobject_cast<StatusChip *>(cell))
        return chip;
    return cell ? cell->findChild<StatusChip *>() : nullptr;
}

QStringList infoRows(QWidget *page)
{
    QStringList rows;
    // The isolate marks U+2066 and U+2069 around left-to-right values are stripped, so the
    // expected rows can be written as plain label=value text. The rows come in the order of the
    // page's child widgets.
    for (const InfoRow *row : page->findChildren<InfoRow *>())
        rows << row->label() + u"="_s + row->shownValue().remove(QChar(0x2066)).remove(QChar(0x2069));
    return rows;
}

} // namespace

class TestDocumentPages : public test_support::ScreenTest {
    Q_OBJECT
private slots:
    // The rig starts without a plain page underneath, so the list a test opens is at depth 1 and a
    // page pushed from it is at depth 2.
    void init() { QVERIFY(startRig()); }

    void cleanup() { endRig(); }

    // A label is translated on an exact, case-sensitive match; anything else is shown as it was
    // sent, in the neutral tone. The pending and rejected statuses have labels of their own but
    // share that neutral tone.
    void statusLabelsAndTones_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tone");
        QTest::newRow("posted") << u"posted"_s << u"مرحّل"_s << int(Tone::positive);
        QTest::newRow("draft") << u"draft"_s << u"مسودة"_s << int(Tone::pending);
        QTest::newRow("reversed") << u"reversed"_s << u"معكوس"_s << int(Tone::critical);
        QTest::newRow("pending") << u"pending"_s << u"بانتظار الاستلام"_s << int(Tone::neutral);
        QTest::newRow("rejected") << u"rejected"_s << u"مرفوض"_s << int(Tone::neutral);
        QTest::newRow("unknown as sent") << u"archived"_s << u"archived"_s << int(Tone::neutral);
        QTest::newRow("exact strings only") << u"Posted"_s << u"Posted"_s << int(Tone::neutral);
        QTest::newRow("empty") << QString() << QString() << int(Tone::neutral);
    }

    void statusLabelsAndTones()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(int, tone);
        QCOMPARE(document_pages::statusLabel(status), label);
        QCOMPARE(int(document_pages::_statusTone(status)), tone);
    }

    // The receipt routes are the fallback, so an unknown type such as opening lists and posts
    // through them under Receive-stock.
    void routesByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("permission");
        QTest::newRow("handover") << u"handover"_s << u"/admin/inventory/handovers"_s << u"Dispatch-custody"_s;
        QTest::newRow("custody return") << u"custody_return"_s << u"/admin/inventory/custody-returns"_s
                                        << u"Dispatch-custody"_s;
        QTest::newRow("receipt") << u"receipt"_s << u"/admin/inventory/receipts"_s << u"Receive-stock"_s;
        QTest::newRow("anything else is a receipt") << u"opening"_s << u"/admin/inventory/receipts"_s
                                                    << u"Receive-stock"_s;
    }

    void routesByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, permission);
        const auto routes = document_pages::_routes(type);
        QCOMPARE(routes.listPath, path);
        QCOMPARE(routes.postBase, path);
        QCOMPARE(routes.permission, permission);
    }

    // A draft gets a post button when the user has the type's own permission, and a posted
    // document gets a reverse button with Reverse-inventory; the other statuses get none. So {1,
    // 1, 0, 0, 0, 0} means both permissions, while {0, 1, 0, 0, 0, 0} is reversing without the
    // type's permission. The create button follows the type's permission alone.
    void listColumnsAndActionsFollowTypeAndPermissions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QList<int>>("buttons");   // per row: draft, posted, reversed, pending, rejected, unknown
        QTest::newRow("receipts, both permissions") << u"receipt"_s
                                                    << QStringList{u"Receive-stock"_s, u"Reverse-inventory"_s} << true
                                                    << QList<int>{1, 1, 0, 0, 0, 0};
        QTest::newRow("handovers without the type's permission") << u"handover"_s
                                                                 << QStringList{u"Receive-stock"_s} << false
                                                                 << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("reverse alone still reverses") << u"custody_return"_s
                                                      << QStringList{u"Reverse-inventory"_s} << false
                                                      << QList<int>{0, 1, 0, 0, 0, 0};
        QTest::newRow("custody returns with their permission") << u"custody_return"_s
                                                               << QStringList{u"Dispatch-custody"_s} << true
                                                               << QList<int>{1, 0, 0, 0, 0, 0};
    }

    void listColumnsAndActionsFollowTypeAndPermissions()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, permissions);
        QFETCH(bool, create);
        QFETCH(QList<int>, buttons);
        signIn(permissions);
        m_rig->fx.server.route("GET", pathOf(type)).reply(FixtureReply::json(listAnswer()));
        auto *page = open(type);

        const bool receipt = type == u"receipt"_s;
        QStringList expected{u"الرقم"_s, u"الحالة"_s, u"المخزن"_s};
        // Receipts have no representative column. The columns after the warehouse therefore sit
        // one place further along for the other types, which linesColumn below allows for.
        if (!receipt)
            expected << u"المندوب"_s;
        expected << u"الأسطر"_s << u"التاريخ"_s;
        QCOMPARE(headings(page->table()), expected);
        QCOMPARE(page->header()->title(), *document_pages::typeTitle(type));
        QCOMPARE(page->headerButtons().size(), 1);
        QCOMPARE(page->headerButtons()[0]->text(), u"تصدير Excel"_s);
        QCOMPARE(page->createButton() != nullptr, create);
        if (create)
            QCOMPARE(page->createButton()->text(), *document_pages::typeTitle(type) + u" جديد"_s);
        QCOMPARE(page->table()->lineCount(), 6);
        // The answer names three pages, yet the pager stays hidden in this list.
        QVERIFY(!page->pager()->isVisible());
        for (int row = 0; row < buttons.size(); ++row)
            QCOMPARE(shownButtons(page->table(), row), buttons[row]);

        // Cells: the number strong, the chip, dashes for what is missing, the line count, the date.
        const auto *number = qobject_cast<ElidedLabel *>(page->table()->cell(0, 0));
        QVERIFY(number);
        QCOMPARE(number->text(), u"D-7"_s);
        QStringList chips;
        // A missing chip is written as a question mark, so a broken row shows up in the comparison
        // instead of crashing on a null pointer.
        for (int row = 0; row < 6; ++row)
            chips << (chipAt(page->table(), row, 1) ? chipAt(page->table(), row, 1)->label() : u"?"_s);
        QCOMPARE(chips, (QStringList{u"مسودة"_s, u"مرحّل"_s, u"معكوس"_s, u"بانتظار الاستلام"_s, u"مرفوض"_s,
                                     u"archived"_s}));
        QCOMPARE(chipAt(page->table(), 5, 1)->tone(), Tone::neutral);
        QCOMPARE(page->table()->cellText(1, 2), u"جدة"_s);
        QCOMPARE(page->table()->cellText(2, 2), u"—"_s);
        const int linesColumn = receipt ? 3 : 4;
        // D-7 has two entries in its lines, while the lines of D-8 are the text 'x' and count as
        // 0.
        QCOMPARE(page->table()->cellText(0, linesColumn), u"2"_s);
        QCOMPARE(page->table()->cellText(1, linesColumn), u"0"_s);
        QCOMPARE(page->table()->cellText(0, linesColumn + 1).remove(QChar(0x2066)).remove(QChar(0x2069)),
                 u"2025-03-04"_s);
        if (!receipt) {
            QStringList reps;
            for (int row = 0; row < 4; ++row)
                reps << page->table()->cellText(row, 3);
            // A representative is shown when it is an object with a name; null, an empty object
            // and plain text become a dash.
            QCOMPARE(reps, (QStringList{u"خالد"_s, u"—"_s, u"—"_s, u"—"_s}));
        }
        test_support::screenshot(m_rig->root.get(), u"documents-"_s + type);
    }

    // Dismissed rows have an empty path because no request may follow. Posting goes through the
    // type's own path, while reversing uses the documents path whatever the type.
    void postAndReverseAskThenSend_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("danger");
        QTest::newRow("post a handover") << u"handover"_s << 0 << true << u"/admin/inventory/handovers/7/post"_s
                                         << u"ترحيل المستند"_s << u"سيتغير الرصيد بعد الترحيل."_s << u"ترحيل"_s
                                         << false;
        QTest::newRow("post a receipt, dismissed") << u"receipt"_s << 0 << false << QString() << u"ترحيل المستند"_s
                                                   << u"سيتغير الرصيد بعد الترحيل."_s << u"ترحيل"_s << false;
        QTest::newRow("reverse: one path for every type") << u"custody_return"_s << 1 << true
                                                          << u"/admin/inventory/documents/8/reverse"_s
                                                          << u"عكس المستند"_s
                                                          << u"سيُنشأ قيد عكسي لإلغاء أثره على الرصيد."_s << u"عكس"_s
                                                          << true;
        QTest::newRow("reverse dismissed") << u"receipt"_s << 1 << false << QString() << u"عكس المستند"_s
                                           << u"سيُنشأ قيد عكسي لإلغاء أثره على الرصيد."_s << u"عكس"_s << true;
    }

    void postAndReverseAskThenSend()
    {
        QFETCH(QString, type);
        QFETCH(int, row);
        QFETCH(bool, confirm);
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, label);
        QFETCH(bool, danger);
        // With these permissions row 0, a draft, has the post button and row 1, a posted document,
        // the reverse button. Neither has a second one, so findChild below cannot take the wrong
        // button.
        signIn({u"Receive-stock"_s, u"Dispatch-custody"_s, u"Reverse-inventory"_s});
        m_rig->fx.server.route("GET", pathOf(type)).reply(FixtureReply::json(listAnswer()));
        m_rig->fx.server.route("POST", pathOf(type) + u"/{id}/post"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم الترحيل.'}}")));
        m_rig->fx.server.route("POST", u"/admin/inventory/documents/{id}/reverse"_s)
            .reply(FixtureReply::json(j("{'flash':{'success':'تم العكس.'}}")));
        AlertLog alerts(m_rig->root.get());
        auto *page = open(type);
        // Taken after the page has loaded, so the load itself is not counted and the next request
        // gets this index.
        const int before = m_rig->fx.server.requestCount();
        page->table()->trailingCell(row)->findChild<QToolButton *>()->click();
        QTRY_COMPARE(ConfirmDialog::openIn(page).size(), 1);
        ConfirmDialog *dialog = ConfirmDialog::openIn(page).first();
        QCOMPARE(dialog->title(), title);
        QCOMPARE(dialog->message(), message);
        QCOMPARE(dialog->confirmButton()->text(), label);
        QCOMPARE(dialog->danger(), danger);
        dialog->answer(confirm);
        if (!confirm) {
            // A short wait is needed before comparing the counts, since a request sent by mistake
            // could arrive a moment after the dialog's answer.
            QVERIFY(m_rig->noRequestWithin(50));
            QCOMPARE(m_rig->fx.server.requestCount(), before);
            return;
        }
        QTRY_VERIFY(m_rig->fx.server.requestCount() > before);
        // The request is taken by its index and not as the last one, so further requests after the
        // POST, such as a reload of the list, do not get in the way.
        const FixtureRequest sent = m_rig->fx.server.requests().at(before);
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(QString::fromUtf8(sent.rawPath), path);
        QVERIFY(sent.body.isEmpty());
        QVERIFY(sent.hasHeader("Idempotency-Key"));
        QTRY_VERIFY(!alerts.isEmpty());
        QVERIFY(alerts.last().message.startsWith(u"تم"_s));
    }

    // The page goes away while its dialog is still open. The dialog may be destroyed along with
    // it, which the QPointer reveals; if it is still there, it is confirmed, and that confirmation
    // must not reach the server on behalf of a page that no longer exists.
    void confirmationOfAClosedPageSendsNothing()
    {
        signIn({u"Receive-stock"_s});
        m_rig->fx.server.route("GET", pathOf(u"receipt"_s)).reply(FixtureReply::json(listAnswer()));
        auto *page = open(u"receipt"_s);
        page->table()->trailingCell(0)->findChild<QToolButton *>()->click();
        QTRY_COMPARE(ConfirmDialog::openIn(page).size(), 1);
        QPointer<ConfirmDialog> dialog = ConfirmDialog::openIn(page).first();
        const int before = m_rig->fx.server.requestCount();
        QPointer<DocumentsPage> gone(page);
        m_stack->replaceAll(new QWidget);
        // The old page need not be deleted inside replaceAll, so its end is waited for.
        QTRY_VERIFY(!gone);
        if (dialog)
            dialog->answer(true);
        QVERIFY(m_rig->noRequestWithin(50));
        QCOMPARE(m_rig->fx.server.requestCount(), before);
    }

    // A status chip shows its whole label in a page as narrow as the panel's
    // least window leaves it (beside the sidebar).
    void statusChipsShowTheirWholeLabel_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("handover") << u"handover"_s;
        QTest::newRow("custody return") << u"custody_return"_s;
    }

    void statusChipsShowTheirWholeLabel()
    {
        QFETCH(QString, type);
        signIn({});
        m_rig->fx.server.route("GET", pathOf(type)).reply(FixtureReply::json(listAnswer()));
        m_rig->root->resize(1000 - AppShell::sidebarWidth, 640);
        auto *page = open(type);
        QTRY_VERIFY(page->table() && page->table()->lineCount() > 0);
        // Lets pending layout events run, so the widths measured below are the ones the chips end
        // up with.
        QCoreApplication::processEvents();
        int chips = 0;
        for (StatusChip *chip : page->table()->findChildren<StatusChip *>()) {
            ++chips;
            QVERIFY2(chip->width() >= StatusChip::widthFor(chip->label()), qPrintable(chip->label()));
        }
        // Guards against a loop that passes because it found no chips; the answer has six rows,
        // with a chip in the status column.
        QVERIFY(chips >= 5);
        VERIFY_LOOKS_RIGHT(m_rig->root.get(), u"documents-chips-"_s + type);
    }

    // A 422 reply with a message is shown as an error alert in the server's own words, and the
    // list keeps its six rows.
    void aRefusedPostShowsTheServersMessage()
    {
        signIn({u"Dispatch-custody"_s});
        m_rig->fx.server.route("GET", pathOf(u"handover"_s)).reply(FixtureReply::json(listAnswer()));
        m_rig->fx.server.route("POST", u"/admin/inventory/handovers/{id}/post"_s)
            .reply(FixtureReply::json(j("{'message':'الرصيد لا يكفي لترحيل المستند.'}"), 422));
        AlertLog alerts(m_rig->root.get());
        auto *page = open(u"handover"_s);
        page->table()->trailingCell(0)->findChild<QToolButton *>()->click();
        QTRY_COMPARE(ConfirmDialog::openIn(page).size(), 1);
        ConfirmDialog::openIn(page).first()->answer(true);
        QTRY_VERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.last().message, u"الرصيد لا يكفي لترحيل المستند."_s);
        QCOMPARE(alerts.last().kind, AlertKind::error);
        QCOMPARE(page->table()->lineCount(), 6);
    }

    // The save dialog's answer is set before the click, and the downloaded file lands at that
    // path. The company id 12 in the query is the companyId of the list's answer, so the list must
    // have loaded before the export is pressed.
    void exportSendsTheCompanyAndType()
    {
        signIn({});
        m_rig->fx.server.route("GET", pathOf(u"handover"_s)).reply(FixtureReply::json(listAnswer()));
        m_rig->fx.server.route("GET", u"/admin/inventory/export/documents"_s)
            .reply(FixtureReply::text("PK", "application/octet-stream")
                       .withHeader("Content-Disposition", "attachment; filename=\"documents.xlsx\""));
        QTemporaryDir dir;
        m_rig->dialogs->answer(dir.filePath(u"out.xlsx"_s));
        auto *page = open(u"handover"_s);
        page->headerButtons()[0]->click();
        QTRY_VERIFY(QFile::exists(dir.filePath(u"out.xlsx"_s)));
        const auto sent = m_rig->fx.server.requestsTo("GET", u"/admin/inventory/export/documents"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].rawQuery, QByteArray("company_id=12&type=handover"));
    }

    void rowOpensItsDetailsAndCreateItsForm()
    {
        signIn({u"Dispatch-custody"_s});
        m_rig->fx.server.route("GET", pathOf(u"handover"_s)).reply(FixtureReply::json(listAnswer()));
        auto *page = open(u"handover"_s);
        // The click lands in the middle of column 2, the warehouse, away from the buttons in the
        // trailing cell, which have actions of their own.
        QTest::mouseClick(page->table()->line(0), Qt::LeftButton, {}, page->table()->cellRect(0, 2).center());
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *details = qobject_cast<DocumentDetailsPage *>(m_stack->top());
        QVERIFY(details);
        QCOMPARE(details->title(), u"D-7"_s);
        QCOMPARE(details->document()["id"], Json(7));
        // The details page is closed first, so that the depth of 2 further down can only come from
        // the form.
        details->closePage();
        QTRY_COMPARE(m_stack->depth(), 1);
        page->createButton()->click();
        QTRY_COMPARE(m_stack->depth(), 2);
        auto *form = qobject_cast<DocumentFormPage *>(m_stack->top());
        QVERIFY(form);
        QCOMPARE(form->title(), u"تسليم لمندوب جديد"_s);
    }

    // The status, the warehouse and both dates have a row in each case, with a dash for a missing
    // warehouse or date. The representative's row appears for an object with a name, and the
    // note's row when it has text. Dates are cut to seconds with no time zone shift:
    // 2025-03-02T09:15:42.000000Z is shown as 2025-03-02 09:15:42.
    void detailsShowTheDocument_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("a posted handover with a representative and a note")
            << QByteArray("{'number':'HO-1','type':'handover','status':'posted','warehouse':{'name':'الرئيسي'},"
                          "'representative':{'name':'خالد'},'created_at':'2025-03-02T09:15:42.000000Z',"
                          "'posted_at':'2025-03-02 09:20:00','resolution_note':'ملاحظة'}")
            << u"تسليم لمندوب"_s
            << QStringList{u"الحالة=مرحّل"_s, u"المخزن=الرئيسي"_s, u"المندوب=خالد"_s,
                           u"تاريخ الإنشاء=2025-03-02 09:15:42"_s, u"تاريخ الترحيل=2025-03-02 09:20:00"_s,
                           u"ملاحظة=ملاحظة"_s};
        // An unnamed type is shown as it was sent; a document with no type has an empty subtitle.
        QTest::newRow("a draft: empty representative, no posting date, no note, raw type")
            << QByteArray("{'number':'X-2','type':'adjustment','status':'draft','representative':{},"
                          "'created_at':'2025-03-04 14:05:10','resolution_note':''}")
            << u"adjustment"_s
            << QStringList{u"الحالة=مسودة"_s, u"المخزن=—"_s, u"تاريخ الإنشاء=2025-03-04 14:05:10"_s,
                           u"تاريخ الترحيل=—"_s};
        QTest::newRow("representative as text, unknown status")
            << QByteArray("{'number':7,'status':'archived','representative':'خالد','created_at':null}") << QString()
            << QStringList{u"الحالة=archived"_s, u"المخزن=—"_s, u"تاريخ الإنشاء=—"_s, u"تاريخ الترحيل=—"_s};
    }

    void detailsShowTheDocument()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, subtitle);
        QFETCH(QStringList, rows);
        auto *page = new DocumentDetailsPage(*m_rig->services, j(document.constData()), j("{}"));
        m_stack->replaceAll(page);
        QCOMPARE(page->subtitle(), subtitle);
        QCOMPARE(infoRows(page), rows);
        QCOMPARE(page->linesTable()->emptyText(), u"لا توجد بيانات"_s);
    }

    // Product ids match across types: the line's 1 finds '1' and its '2' finds 2. An id that is
    // not in the list is shown by its number, as for 99, while a listed product without a name
    // gives an empty cell. entered_qty wins over qty, so the first line shows 120 and not 1, and
    // base_qty serves when it is the sole quantity. Text that is not a number, a null cost and a
    // missing cost are shown as 0.
    void detailLinesNameTheirProducts()
    {
        auto *page = new DocumentDetailsPage(
            *m_rig->services, j("{'number':'RC-1','type':'receipt','status':'posted','lines':["
              "{'product_id':1,'unit_code':'KG','entered_qty':'120','qty':'1','unit_cost':'4.25'},"
              "{'product_id':'2','qty':10,'unit_cost':150},"
              "{'product_id':99,'base_qty':'35'},"
              "{'product_id':3,'qty':'abc','unit_cost':null}]}"),
            j("{'products':[{'id':'1','name':'سكر'},{'id':2,'name':'زيت'},{'id':3}]}"));
        m_stack->replaceAll(page);
        ZvTable *table = page->linesTable();
        QCOMPARE(headings(table), (QStringList{u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s, u"التكلفة"_s}));
        QStringList names, qtys, costs;
        for (int row = 0; row < 4; ++row) {
            names << qobject_cast<ElidedLabel *>(table->cell(row, 0))->text();
            qtys << table->cellText(row, 2);
            costs << table->cellText(row, 3);
        }
        QCOMPARE(names, (QStringList{u"سكر"_s, u"زيت"_s, u"صنف 99"_s, QString()}));
        QCOMPARE(qtys, (QStringList{u"120"_s, u"10"_s, u"35"_s, u"0"_s}));
        QCOMPARE(costs, (QStringList{u"4.25"_s, u"150"_s, u"0"_s, u"0"_s}));
        QVERIFY(!table->columns()[0].numeric);
        QVERIFY(table->columns()[2].numeric);
    }

    // The printout names products and picks quantities as the details page does, but leaves a
    // missing warehouse or date empty instead of writing a dash, and cuts the date to its day. A
    // line without any quantity prints 0, and lines that are not an array give no rows.
    void printoutFollowsTheDocument_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("meta");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("a handover: its lines, the quantity chain, a missing product")
            << QByteArray("{'number':'HO-1','type':'handover','status':'posted','warehouse':{'name':'الرئيسي'},"
                          "'representative':{'name':'خالد'},'created_at':'2025-03-02T09:15:42Z','lines':["
                          "{'product_id':1,'unit_code':'KG','entered_qty':'120','qty':'1'},"
                          "{'product_id':99,'qty':10},{'product_id':1,'base_qty':'35'},{'product_id':3}]}")
            << u"تسليم لمندوب HO-1"_s
            << QStringList{u"الحالة=مرحّل"_s, u"المخزن=الرئيسي"_s, u"المندوب=خالد"_s, u"التاريخ=2025-03-02"_s}
            << QStringList{u"سكر|KG|120"_s, u"صنف 99||10"_s, u"سكر||35"_s, u"||0"_s};
        QTest::newRow("an empty representative has no pair; an unnamed type is a document")
            << QByteArray("{'number':'Z-3','type':'other','status':'draft','representative':{},'lines':'x'}")
            << u"مستند Z-3"_s << QStringList{u"الحالة=مسودة"_s, u"المخزن="_s, u"التاريخ="_s} << QStringList{};
    }

    void printoutFollowsTheDocument()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, title);
        QFETCH(QStringList, meta);
        QFETCH(QStringList, rows);
        const PdfReportData report = document_pages::_report(
            j(document.constData()), j("{'products':[{'id':1,'name':'سكر'},{'id':3}]}"), u"شركة النور"_s);
        QCOMPARE(report.title, title);
        QCOMPARE(report.header, std::optional<QString>(u"شركة النور"_s));
        QVERIFY(!report.subtitle);
        QStringList shownMeta;
        for (const auto &[label, value] : report.meta)
            shownMeta << label + u"="_s + QString(value).remove(QChar(0x2066)).remove(QChar(0x2069));
        QCOMPARE(shownMeta, meta);
        QCOMPARE(report.columns, (QStringList{u"الصنف"_s, u"الوحدة"_s, u"الكمية"_s}));
        QStringList shownRows;
        for (const QStringList &row : report.rows)
            shownRows << row.join(u'|');
        QCOMPARE(shownRows, rows);
        QVERIFY(report.totals.isEmpty());
        // Index 2 is the quantity, the last of the three columns; unlike the details table, the
        // printout has no cost column.
        QCOMPARE(report.numericColumns, QSet<int>{2});
    }

    // Follows the button to the finished job and reads the text back out of the PDF. The empty
    // representative object must leave its label out of the print, and product 404, which is not
    // in the list, must be printed with its number.
    void printButtonPrintsThePdf()
    {
        signIn({});
        auto *page = new DocumentDetailsPage(
            *m_rig->services, j("{'number':'RC-9','type':'receipt','status':'posted','warehouse':{'name':'المخزن الرئيسي'},"
              "'representative':{},'created_at':'2025-03-02T09:15:42Z','lines':["
              "{'product_id':404,'unit_code':'PCS','entered_qty':'6'},{'product_id':1,'base_qty':'35'}]}"),
            j("{'products':[{'id':1,'name':'سكر أبيض'}]}"));
        m_stack->replaceAll(page);
        page->printButton()->click();
        QTRY_COMPARE(m_rig->prints->jobs().size(), 1);
        // A job can be listed before it is printed, so both steps are waited for ahead of reading
        // its PDF.
        QTRY_VERIFY(m_rig->prints->jobs().first().printed);
        const auto &job = m_rig->prints->jobs().first();
        QCOMPARE(job.name, u"استلام مخزون RC-9"_s);
        const QString text = pdf_inspect::text(job.pdf, 1);
        // The extracted text follows the page's layout, not reading order: words, not phrases.
        QVERIFY2(text.contains(u"صنف"_s) && text.contains(u"404"_s), qPrintable(text));
        QVERIFY2(text.contains(u"35"_s), qPrintable(text));
        QVERIFY2(text.contains(u"المخزن الرئيسي"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"المندوب"_s), qPrintable(text));
        QVERIFY2(text.contains(u"شركة النور"_s), qPrintable(text));
        // The page is rendered to an image when the environment variable names a folder; the
        // checks above do not depend on it.
        const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
        if (!folder.isEmpty())
            pdf_inspect::render(job.pdf, 1, 110, true).save(folder + u"/document-printout.png"_s);
        test_support::screenshot(m_rig->root.get(), u"document-details"_s);
    }

private:
    void signIn(const QStringList &permissions) { QVERIFY(m_rig->signInAsDemo(permissions)); }

    // Tests read the table straight after this call, so the list's route has to be registered
    // beforehand and answered by the time it returns.
    DocumentsPage *open(const QString &type) { return m_rig->openLoaded(new DocumentsPage(*m_rig->services, type)); }
};

// The test class is declared in a .cpp file, so its moc file has to be included after it for the
// slots and the meta-object to be compiled in.
QTEST_MAIN(TestDocumentPages)
#include "test_document_pages.moc"
