#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/window_controller.h"

namespace platform {

// WindowController over a top-level QWidget; the display comes from QScreen.
// The widget is not owned; once it is gone every call does nothing.
class WidgetWindowController final : public WindowController {
public:
    explicit WidgetWindowController(QWidget &window);

    QCoro::Task<> ensureInitialized() override;
    void setMinimumSize(QSize size) override;
    void setTitle(const QString &title) override;
    void center() override;
    void maximize() override;
    void show() override;
    void focus() override;
    void bringToFront() override;

private:
    QPointer<QWidget> m_window;
};

} // namespace platform
