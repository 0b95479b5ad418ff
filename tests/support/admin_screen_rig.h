#pragma once

#include <memory>

#include <QLayout>
#include <QtTest>

#include "alert_log.h"
#include "await_task.h"
#include "services_rig.h"
#include "widgets/frames/page_stack.h"
#include "widgets/overlays/confirm_dialog.h"

namespace test_support {

// A ServicesRig whose administrator signed in through the fixture server with
// the given permissions, and a page stack in its window for the page under test.
class AdminScreenRig {
public:
    bool start(const QStringList &permissions, bool super = false)
    {
        if (!rig.start())
            return false;
        Json record = {{"id", 9},           {"name", "مشغل المنصة"}, {"email", "operator@korvane.test"},
                       {"is_super", super}, {"company_id", nullptr}, {"permissions", Json::array()},
                       {"roles", Json::array()}};
        for (const QString &permission : permissions)
            record["permissions"].push_back(permission.toStdString());
        rig.fx.server.setAdmin(QStringLiteral("operator@korvane.test"), QStringLiteral("secret"), record);
        awaitTask(rig.auth->login(QStringLiteral("operator@korvane.test"), QStringLiteral("secret")));
        if (!rig.auth->admin())
            return false;
        rig.root->resize(1000, 640);
        stack = new PageStack;
        rig.root->layout()->setContentsMargins(0, 0, 0, 0);
        rig.root->layout()->addWidget(stack);
        alerts = std::make_unique<AlertLog>(rig.root.get());
        rig.fx.server.clearRequests();
        return true;
    }

    // Shows the page alone on the stack.
    template<typename Page>
    Page *open(Page *page)
    {
        stack->replaceAll(page);
        return page;
    }

    // The confirmation that opened last; null when none opens in time.
    ConfirmDialog *dialog()
    {
        if (!QTest::qWaitFor([this] { return !ConfirmDialog::openIn(rig.root.get()).isEmpty(); }, 5000))
            return nullptr;
        return ConfirmDialog::openIn(rig.root.get()).last();
    }

    QList<FixtureRequest> sent(QByteArrayView method, QStringView path) const
    {
        return rig.fx.server.requestsTo(method, path);
    }

    ServicesRig rig;
    PageStack *stack = nullptr;
    std::unique_ptr<AlertLog> alerts;
};

} // namespace test_support
