#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/window_controller.h"

// A window controller that only records what start-up asked of it, in order:
// "initialize", "minimumSize 1000x640", "title <text>", "center", "maximize",
// "show", "focus", "bringToFront".
class RecordingWindowController final : public platform::WindowController {
public:
    QStringList calls;

    QCoro::Task<> ensureInitialized() override
    {
        calls << QStringLiteral("initialize");
        co_return;
    }
    void setMinimumSize(QSize size) override
    {
        calls << QStringLiteral("minimumSize %1x%2").arg(size.width()).arg(size.height());
    }
    void setTitle(const QString &title) override { calls << QStringLiteral("title ") + title; }
    void center() override { calls << QStringLiteral("center"); }
    void maximize() override { calls << QStringLiteral("maximize"); }
    void show() override { calls << QStringLiteral("show"); }
    void focus() override { calls << QStringLiteral("focus"); }
    void bringToFront() override { calls << QStringLiteral("bringToFront"); }
};
