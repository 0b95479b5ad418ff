#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

#include "answer_damage.h"
#include "report_probe.h"
#include "screen_rig.h"
#include "section_walk.h"
#include "screens/analytics/analytics_pages.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/page_header.h"
#include "widgets/frames/page_stack.h"
#include "widgets/frames/sub_page.h"
#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"
#include "widgets/tables/zv_table.h"

using namespace Qt::StringLiterals;

namespace {

// How long one page may take to settle on a damaged answer; a page that
// answers well settles in a fraction of it.
constexpr int settleMs = 4000;

bool hasArabic(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

// A piece of a server's JSON as a person would see it if a page printed it:
// an object's member, a list of objects or of texts.
bool looksLikeJson(const QString &text)
{
    static const QRegularExpression raw(QStringLiteral("\\{\\s*\"|\"\\s*:\\s*([\"\\[\\{\\d-]|null|true|false)|\\[\\s*[\\{\"]"));
    return raw.match(text).hasMatch();
}

// Every text shown under `root`: labels, the table cells drawn without one,
// fields, lists and buttons.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    const auto shown = [root](const QWidget *widget) { return widget->isVisibleTo(root); };
    for (const auto *label : root->findChildren<QLabel *>())
        if (shown(label))
            texts << label->text();
    for (const auto *label : root->findChildren<ElidedLabel *>())
        if (shown(label))
            texts << label->text();
    for (const auto *edit : root->findChildren<QLineEdit *>())
        if (shown(edit))
            texts << edit->text();
    for (const auto *edit : root->findChildren<QPlainTextEdit *>())
        if (shown(edit))
            texts << edit->toPlainText();
    for (const auto *edit : root->findChildren<QTextEdit *>())
        if (shown(edit))
            texts << edit->toPlainText();
    for (const auto *button : root->findChildren<QAbstractButton *>())
        if (shown(button))
            texts << button->text();
    for (const auto *box : root->findChildren<QComboBox *>()) {
        if (!shown(box))
            continue;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    }
    for (const auto *table : root->findChildren<ZvTable *>()) {
        if (!shown(table))
            continue;
        for (int row = 0; row < table->lineCount(); ++row)
            for (int column = 0; column < table->columns().size(); ++column)
                texts << table->cellText(row, column);
    }
    return texts;
}

// The damages that put every text of an answer in an object: the shown texts
// must be the texts, never JSON, and of a translation its Arabic.
const QStringList textsInObjects{u"every text a translation object"_s, u"every text inside a plain object"_s};

// The English that the translation damage puts beside every text: a screen
// that shows it read a translation without its Arabic.
bool showsEnglish(const QString &text)
{
    return text.contains(u"English "_s);
}

// What `root` shows that no screen may: the server's JSON, or the English of a
// translation whose Arabic was sent.
void lookAt(QStringList &faults, const QString &where, const QWidget *root)
{
    for (const QString &text : shownTexts(root)) {
        if (looksLikeJson(text))
            faults << where + u": shows raw JSON: "_s + text.left(120);
        else if (showsEnglish(text))
            faults << where + u": shows the English of a translation: "_s + text.left(120);
    }
}

// The dialogs open over the window, its alerts aside.
QList<OverlayRoute *> openDialogs(QWidget *window)
{
    QList<OverlayRoute *> dialogs;
    for (OverlayRoute *route : OverlayLayer::of(window)->routes()) {
        if (route->isActive() && !qobject_cast<AlertCard *>(route->content()))
            dialogs << route;
    }
    return dialogs;
}

// The buttons of a page's heading: what opens its forms, dialogs and reports.
QList<QPointer<QAbstractButton>> headingButtons(QWidget *page)
{
    QList<QWidget *> actions;
    for (const PageHeader *header : page->findChildren<PageHeader *>())
        actions += header->actions();
    if (const auto *sub = qobject_cast<SubPage *>(page))
        actions += sub->actions();
    QList<QPointer<QAbstractButton>> buttons;
    for (QWidget *action : std::as_const(actions)) {
        if (!action)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(action))
            buttons << button;
        for (QAbstractButton *inner : action->findChildren<QAbstractButton *>())
            buttons << inner;
    }
    return buttons;
}

// Opens what a page offers, the way a user goes through it: each action of its
// heading, its first table row and that row's own buttons; looks at every page
// and dialog they open, `depth` levels down, and closes each again.
class Walk {
public:
    Walk(test_support::ScreenRig &rig, QStringList &faults, int settleMs)
        : m_rig(rig), m_faults(faults), m_settleMs(settleMs)
    {
    }

    // How many pages and dialogs the presses opened.
    int opened() const { return m_opened; }

    void through(QWidget *page, const QString &where, int depth)
    {
        QPointer<QWidget> kept(page);
        for (const QPointer<QAbstractButton> &button : headingButtons(page)) {
            if (!kept)
                return;
            if (!button || !button->isVisibleTo(page) || !button->isEnabled())
                continue;
            const QString name = button->text().isEmpty() ? button->toolTip() : button->text();
            press(where + u" › "_s + name, [button] { if (button) button->click(); }, depth);
        }
        if (!kept)
            return;
        ZvTable *table = nullptr;
        for (ZvTable *candidate : page->findChildren<ZvTable *>()) {
            if (candidate->isVisibleTo(page) && candidate->lineCount() > 0 && candidate->line(0)) {
                table = candidate;
                break;
            }
        }
        if (!table)
            return;
        QPointer<ZvTable> first(table);
        press(where + u" › الصف الأول"_s, [first] { if (first && first->line(0)) test_support::report_probe::tapCell(first, 0, 0); }, depth);
        if (!first || !kept || !first->trailingCell(0))
            return;
        QList<QPointer<QAbstractButton>> rowButtons;
        for (QAbstractButton *button : first->trailingCell(0)->findChildren<QAbstractButton *>())
            rowButtons << button;
        for (const QPointer<QAbstractButton> &button : std::as_const(rowButtons)) {
            if (!kept || !button || !button->isVisibleTo(page) || !button->isEnabled())
                continue;
            const QString name = button->text().isEmpty() ? button->toolTip() : button->text();
            press(where + u" › الصف الأول › "_s + name, [button] { if (button) button->click(); }, depth);
        }
    }

private:
    void press(const QString &where, const std::function<void()> &click, int depth)
    {
        QWidget *window = m_rig.root.get();
        const int pagesBefore = m_rig.stack->depth();
        const qsizetype dialogsBefore = openDialogs(window).size();
        click();
        // What a press opens, it opens at once; one that sends waits for its answer.
        QTest::qWaitFor([&] { return m_rig.stack->depth() != pagesBefore || openDialogs(window).size() > dialogsBefore; },
                        300);
        if (!m_rig.settle(m_settleMs))
            m_faults << where + u": still loading"_s;
        if (m_rig.stack->depth() > pagesBefore) {
            ++m_opened;
            lookAt(m_faults, where, window);
            if (depth > 0)
                through(m_rig.stack->top(), where, depth - 1);
            if (m_rig.stack->depth() > pagesBefore)
                m_rig.stack->close(m_rig.stack->pages().at(pagesBefore));
        } else if (openDialogs(window).size() > dialogsBefore) {
            ++m_opened;
            lookAt(m_faults, where, window);
        }
        // A dialog is closed as the user closes it: a confirmation so answers no.
        const QList<OverlayRoute *> dialogs = openDialogs(window);
        for (qsizetype i = dialogs.size() - 1; i >= dialogsBefore; --i)
            dialogs[i]->close();
        QTest::qWaitFor([&] { return openDialogs(window).size() <= dialogsBefore; }, 2000);
        m_rig.settle(m_settleMs);
    }

    test_support::ScreenRig &m_rig;
    QStringList &m_faults;
    int m_settleMs;
    int m_opened = 0;
};

} // namespace

// Every page of the sidebar, for both roles of the demo data, over answers
// damaged in each way a server or a proxy in front of it can get them wrong:
// the page never crashes, never shows the server's JSON as text, never stays
// loading, and shows either what it could read or a message in Arabic.
class TestDamagedAnswers : public QObject {
    Q_OBJECT
private slots:
    void everyPageStandsADamagedAnswer_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("damage");
        for (const test_support::DemoRole &role : test_support::demoRoles()) {
            for (const test_support::AnswerDamage &damage : test_support::answerDamages())
                QTest::addRow("%s, %s", qPrintable(role.name), qPrintable(damage.name)) << role.email << role.password << damage.name;
        }
    }

    void everyPageStandsADamagedAnswer()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, damage);
        const test_support::AnswerDamage *damaging = test_support::answerDamage(damage);
        QVERIFY(damaging);
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1280, 800)));
        QVERIFY(rig.loadDemo());
        test_support::awaitTask(rig.auth->login(email, password));
        QVERIFY(rig.auth->admin());
        test_support::damageAnswers(rig.fx.server, *damaging);

        const auto pages = test_support::sidebarPages(*rig.auth->admin(), *rig.services);
        QVERIFY(pages.size() > 10);
        QStringList faults;
        for (const test_support::WalkedSection &section : pages) {
            const int alertsBefore = rig.alerts->size();
            QWidget *page = rig.open(section.page());
            if (!rig.settle(settleMs)) {
                faults << section.title + u": still loading"_s;
                continue;
            }
            lookAt(faults, section.title, page);
            QStringList messages;
            for (qsizetype i = alertsBefore; i < rig.alerts->entries.size(); ++i)
                messages << rig.alerts->entries[i].message;
            for (const ErrorState *state : page->findChildren<ErrorState *>()) {
                if (state->isVisibleTo(page))
                    messages << state->text();
            }
            for (const QString &message : std::as_const(messages)) {
                if (!hasArabic(message))
                    faults << section.title + u": a message not in Arabic: "_s + message;
            }
            for (const ApiView *view : page->findChildren<ApiView *>()) {
                if (view->isVisibleTo(page) && !view->content() && messages.isEmpty())
                    faults << section.title + u": neither the page nor a message"_s;
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

    // What the sections open, for both roles, over answers whose texts all
    // come as objects: each action of a section's heading (its forms, its
    // dialogs, its reports), its first row and that row's buttons, and the
    // same once more in each page they open (the admin forms behind a list, the
    // details behind a row). Every page and dialog shows texts, never JSON.
    void whatEverySectionOpensShowsTexts_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("damage");
        for (const test_support::DemoRole &role : test_support::demoRoles()) {
            for (const QString &damage : textsInObjects)
                QTest::addRow("%s, %s", qPrintable(role.name), qPrintable(damage)) << role.email << role.password << damage;
        }
    }

    void whatEverySectionOpensShowsTexts()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, damage);
        const test_support::AnswerDamage *damaging = test_support::answerDamage(damage);
        QVERIFY(damaging);
        test_support::ScreenRig rig;
        QVERIFY(rig.start(QSize(1280, 800)));
        QVERIFY(rig.loadDemo());
        test_support::awaitTask(rig.auth->login(email, password));
        QVERIFY(rig.auth->admin());
        test_support::damageAnswers(rig.fx.server, *damaging);

        QStringList faults;
        Walk walk(rig, faults, settleMs);
        const auto pages = test_support::sidebarPages(*rig.auth->admin(), *rig.services);
        QVERIFY(pages.size() > 10);
        for (const test_support::WalkedSection &section : pages) {
            QWidget *page = rig.open(section.page());
            if (!rig.settle(settleMs)) {
                faults << section.title + u": still loading"_s;
                continue;
            }
            lookAt(faults, section.title, page);
            walk.through(page, section.title, 1);
        }
        qInfo("%d pages and dialogs opened", walk.opened());
        QVERIFY(walk.opened() > 30);
        for (const AlertLog::Entry &alert : std::as_const(rig.alerts->entries)) {
            if (looksLikeJson(alert.message) || showsEnglish(alert.message))
                faults << u"an alert: "_s + alert.message.left(120);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

    // Every report of a representative's hub, over answers whose texts all
    // come as objects, with the details of its first row opened.
    void everyHubReportShowsTexts_data()
    {
        QTest::addColumn<QString>("damage");
        for (const QString &damage : textsInObjects)
            QTest::newRow(qPrintable(damage)) << damage;
    }

    void everyHubReportShowsTexts()
    {
        QFETCH(QString, damage);
        const test_support::AnswerDamage *damaging = test_support::answerDamage(damage);
        QVERIFY(damaging);
        test_support::ScreenRig rig;
        QVERIFY(rig.start({u"Index-analytics"_s}));
        QVERIFY(rig.loadDemo());
        test_support::damageAnswers(rig.fx.server, *damaging);

        QStringList faults;
        Walk walk(rig, faults, settleMs);
        int reports = 0;
        for (const analytics::ReportSection &section : analytics::analytics_pages::_reports()) {
            for (const analytics::Report &report : section.reports) {
                const bool company = !report.visibleFor(false);
                QWidget *page = rig.open(report.builder(rig.data(), 7, u"فهد"_s, company));
                ++reports;
                if (!rig.settle(settleMs)) {
                    faults << report.title + u": still loading"_s;
                    continue;
                }
                lookAt(faults, report.title, page);
                walk.through(page, report.title, 0);
            }
        }
        QVERIFY(reports > 10);
        qInfo("%d pages and dialogs opened from %d reports", walk.opened(), reports);
        QVERIFY(walk.opened() >= reports / 2);
        for (const AlertLog::Entry &alert : std::as_const(rig.alerts->entries)) {
            if (looksLikeJson(alert.message) || showsEnglish(alert.message))
                faults << u"an alert: "_s + alert.message.left(120);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }
};

QTEST_MAIN(TestDamagedAnswers)
#include "test_damaged_answers.moc"
