#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include "services/local_store.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class AppServices;

// The synchronisation screen: the changes waiting in the outbox, those the
// server rejected (which may be discarded after a confirmation) and those that
// wait for another administrator; sending the outbox now, and filling the
// offline cache with a progress bar. Each button is disabled only while its own
// run goes on; a run that outlives the page shows nothing.
class SyncPage : public QWidget {
    Q_OBJECT
public:
    // The services must outlive the page.
    explicit SyncPage(AppServices &services, QWidget *parent = nullptr);

    QCoro::Task<> _load();
    QCoro::Task<> _syncNow();
    QCoro::Task<> _discard(OutboxItem item);
    QCoro::Task<> _warm();

    bool busy() const { return m_busy; }
    std::optional<double> progress() const { return m_progress; }
    const QList<OutboxItem> &pendingItems() const { return m_pending; }
    const QList<OutboxItem> &failedItems() const { return m_failed; }
    // Pending changes queued by another administrator, sent when they sign in again.
    const QList<OutboxItem> &othersItems() const { return m_others; }

    static QString syncedMessage(int sent, int failed);
    static QString warmedMessage(int pages);
    static QString waitingMessage();

private:
    void setBusy(bool busy);
    void setProgress(std::optional<double> progress);
    void showLists();
    QWidget *_list(const QList<OutboxItem> &items, bool rejected);
    QWidget *itemCard(const OutboxItem &item, bool rejected);

    AppServices &m_services;
    QPushButton *m_warmButton;
    QPushButton *m_syncButton;
    QProgressBar *m_progressBar;
    QWidget *m_progressRow;
    QVBoxLayout *m_lists;
    QWidget *m_listsContent = nullptr;
    QList<OutboxItem> m_pending;
    QList<OutboxItem> m_failed;
    QList<OutboxItem> m_others;
    bool m_busy = false;
    std::optional<double> m_progress;
    int m_loadGeneration = 0;
};
