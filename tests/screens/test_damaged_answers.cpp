#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

#include "answer_damage.h"
#include "screen_rig.h"
#include "section_walk.h"
#include "widgets/controls/elided_label.h"
#include "widgets/frames/api_view.h"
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
            for (const QString &text : shownTexts(page)) {
                if (looksLikeJson(text))
                    faults << section.title + u": shows raw JSON: "_s + text.left(120);
            }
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
};

QTEST_MAIN(TestDamagedAnswers)
#include "test_damaged_answers.moc"
