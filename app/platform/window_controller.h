#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <QCoroTask>

namespace platform {

// The panel's one native window, as start-up drives it. Every operation acts on
// the window at once; only ensureInitialized() may have to wait for the native
// side. A QObject so that work queued for the window dies with its controller.
class WindowController : public QObject {
public:
    ~WindowController() override = default;

    // Completes when the native window exists and may be shown.
    virtual QCoro::Task<> ensureInitialized() = 0;

    virtual void setMinimumSize(QSize size) = 0;
    virtual void setTitle(const QString &title) = 0;
    // Centres the window on the display it is on (the primary one before it is shown).
    virtual void center() = 0;
    virtual void maximize() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // Shows the window again in front of the others, restored when it was
    // minimised: another start of the panel asked for it.
    virtual void bringToFront()
    {
        show();
        focus();
    }
};

} // namespace platform
