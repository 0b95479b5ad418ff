#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "models/panel_error.h"

class QLocalServer;

// Another panel runs on the same support folder and was asked to bring its
// window to the front: this start ends, with nothing to tell the user.
class PanelAlreadyOpen : public PanelError {
public:
    PanelAlreadyOpen();
};

// One panel per application-support folder. The running panel holds a lock
// (flock) on "panel.lock" in the folder for its whole life; the kernel lets go
// of it when the process ends, so a folder left by a panel that crashed is
// taken over by the next start. Beside the lock it listens on a local socket
// whose name is made from the folder's path (and the user), through which a
// later start on the same folder asks it to bring its window to the front.
class PanelInstance : public QObject {
    Q_OBJECT
public:
    // Takes the folder for this process. When another panel holds it, asks
    // that one to come to the front and throws PanelAlreadyOpen; when that one
    // does not answer, throws StartupError saying so. A lock file that cannot
    // be had at all (no rights) is told on standard error and not held: the
    // store's own guards still keep two panels from losing each other's changes.
    static std::unique_ptr<PanelInstance> claim(const QString &folder);
    ~PanelInstance() override;

    // What a later start's request runs; none: the request is answered only.
    void setOnBringToFront(std::function<void()> bringToFront);

    // The local socket's name for a folder, the same for every start on it.
    static QString socketName(const QString &folder);
    // How long a later start waits for the running panel to answer.
    static constexpr int answerWaitMs = 5000;

private:
    PanelInstance(int lockFd, const QString &folder);
    void listen(const QString &name);

    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
    std::function<void()> m_bringToFront;
};
