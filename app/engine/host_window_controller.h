#pragma once

#include <functional>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/window_controller.h"

namespace engine {

// The window controller of the hosted panel: it acts on the host's top-level
// window, the one the panel's view was given to as its content. The host shows
// that window with the first frame; maximising, showing and focusing asked for
// before then wait for it, so that the host's own show does not undo them.
class HostWindowController final : public platform::WindowController {
public:
    // The available area of the display the window is on, for centring.
    using ScreenQuery = std::function<QRect(QWidget &window)>;

    HostWindowController(QWidget &view, ScreenQuery screens);
    ~HostWindowController() override;

    QCoro::Task<> ensureInitialized() override;
    void setMinimumSize(QSize size) override;
    void setTitle(const QString &title) override;
    void center() override;
    void maximize() override;
    void show() override;
    void focus() override;
    void bringToFront() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window() const;
    void whenShown(std::function<void(QWidget &)> step);

    QPointer<QWidget> m_view;
    ScreenQuery m_screens;
    QPointer<QWidget> m_watched;
    std::vector<std::function<void(QWidget &)>> m_waiting;
};

} // namespace engine
