#include <memory>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "core/app_sections.h"
#include "screens/section_pages.h"
#include "services_rig.h"
#include "widgets/forms/form_panel.h"
#include "widgets/overlays/overlay_layer.h"

using namespace Qt::StringLiterals;

// The screens layer's side of the section registry: each record's page key
// names a page, and the pages the shell opens by themselves (the profile).
class TestSectionPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { OverlayLayer::setTimeScale(0); }

    void everySectionsKeyHasItsPage()
    {
        int sections = 0;
        for (const SectionGroup &group : app_sections::buildSectionGroups()) {
            for (const AppSection &section : group.sections) {
                ++sections;
                QVERIFY2(section_pages::hasPage(section.page), qPrintable(section.title + u": "_s + section.page));
                std::unique_ptr<QWidget> page(section_pages::pageFor(section));
                QVERIFY2(page, qPrintable(section.title));
            }
        }
        QCOMPARE(sections, 36);
    }

    // A key the screens do not know is a programming fault; it still opens a page.
    void unknownKeyStillOpensAPage()
    {
        QVERIFY(!section_pages::hasPage(u"noSuchPage"_s));
        const AppSection section{.title = u"قسم تجريبي"_s, .icon = u"apps"_s, .page = u"noSuchPage"_s};
        std::unique_ptr<QWidget> page(section_pages::pageFor(section));
        QVERIFY(page);
    }

    // The profile's form: loaded from the server, and a change made while the
    // server cannot be reached goes into the outbox under its label, with the alert that says so.
    void profileChangeMadeOfflineIsQueued()
    {
        ServicesRig rig;
        QVERIFY(rig.start());
        rig.fx.server.route("GET", u"/admin/profile"_s)
            .reply(FixtureReply::json(
                Json::parse(R"({"admin":{"name":"مدير النظام","email":"admin@korvane.test","phone":""}})")));
        AlertLog alerts(rig.root.get());
        QWidget *page = section_pages::profilePage();
        rig.root->layout()->addWidget(page);
        page->show();
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<FormPanel *>(), 10000);
        auto *form = page->findChild<FormPanel *>();
        QCOMPARE(form->lineEdit(u"name"_s)->text(), u"مدير النظام"_s);
        form->lineEdit(u"name"_s)->setText(u"مدير المنصة"_s);

        rig.fx.server.stop();
        form->submitButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.fx.data->pending(), 1, 10000);
        QTRY_VERIFY(!alerts.isEmpty());
        QVERIFY2(alerts.lastMessage().startsWith(u"لا يوجد اتصال: حُفظ الطلب على الجهاز"_s),
                 qPrintable(alerts.lastMessage()));
        const auto queued = test_support::awaitTask(rig.fx.store->pending());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].label, u"تحديث الملف الشخصي"_s);
        QCOMPARE(queued[0].path, u"/admin/profile"_s);
    }
};

QTEST_MAIN(TestSectionPages)
#include "test_section_pages.moc"
