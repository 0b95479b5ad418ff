#pragma once

#include <atomic>

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/print_service.h"

// Plays the print dialog: answers every job as told (printed or cancelled) and
// records it. A printed job is painted into a PDF, as a printer would receive
// it, on a worker thread like with the real dialog (platform::paintAside);
// what the painting throws reaches the caller the same way.
class RecordingPrintService : public platform::PrintService {
public:
    enum class Answer { print, cancel };

    struct Job {
        QString name;
        bool printed = false;
        QByteArray pdf;   // the painted document; empty when cancelled
    };

    explicit RecordingPrintService(Answer answer = Answer::print) : m_answer(answer) {}
    void setAnswer(Answer answer) { m_answer = answer; }

    QCoro::Task<bool> print(QString jobName, Paint paint) override;

    const QList<Job> &jobs() const { return m_jobs; }
    // Whether a job is being painted at this moment (read from any thread).
    bool painting() const { return m_painting; }

private:
    Answer m_answer;
    std::atomic<bool> m_painting = false;
    QList<Job> m_jobs;
};
