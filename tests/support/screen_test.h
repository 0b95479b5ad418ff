#pragma once

#include <memory>

#include <QObject>
#include <QSize>
#include <QString>
#include <QtTest>

#include "alert_log.h"
#include "json_text.h"
#include "screen_rig.h"
#include "widgets/frames/page_stack.h"

namespace test_support {

// The base of a screen test class: the rig of the test function that runs and
// the shortcuts its steps use. QtTest calls only the slots of the test class
// itself, so its init() calls startRig() and its cleanup() endRig().
class ScreenTest : public QObject {
protected:
    // Starts a fresh rig with its window at `size` (see ScreenRig::start) and
    // keeps its stack and alert log at hand. A rig the test function built
    // already, to put a platform part of its own in, is the one started.
    bool startRig(QSize size = QSize(1000, 640))
    {
        if (!m_rig)
            m_rig = std::make_unique<ScreenRig>();
        if (!m_rig->start(size))
            return false;
        m_stack = m_rig->stack;
        m_alerts = m_rig->alerts.get();
        return true;
    }

    // As startRig(), with a plain first page on the stack, so that a page
    // pushed over it can close back to it.
    bool startOverPlainPage(QSize size = QSize(1000, 640))
    {
        if (!startRig(size))
            return false;
        m_stack->replaceAll(new QWidget);
        return true;
    }

    // Tears down everything the rig made, before the next test function.
    void endRig()
    {
        m_stack = nullptr;
        m_alerts = nullptr;
        m_rig.reset();
        test_support::endWaits();
    }

    // The window once settled, kept as `name` (see ScreenRig::picture).
    void shot(const QString &name) { m_rig->picture(name); }

    void signInAs(const Json &record) { QVERIFY(m_rig->signInAs(record)); }

    // The server answers `method` on `path` with `answer` (JSON written with single quotes).
    void route(const char *method, const char *path, const char *answer)
    {
        m_rig->fx.server.route(method, QString::fromUtf8(path)).reply(FixtureReply::json(j(answer)));
    }

    // Shows the page alone on the stack.
    template<typename Page>
    Page *open(Page *page)
    {
        return m_rig->open(page);
    }

    std::unique_ptr<ScreenRig> m_rig;
    PageStack *m_stack = nullptr;
    AlertLog *m_alerts = nullptr;
};

} // namespace test_support
