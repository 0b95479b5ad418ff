/*
 * Records each job before its first wait, then cancels it or paints it into an in-memory PDF.
 */
#include "recording_print_service.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QPdfWriter>
#include <QTimer>

#include <QCoroTimer>

QCoro::Task<bool> RecordingPrintService::print(QString jobName, Paint paint)
{
    m_jobs.append({jobName, false, {}});
    // Kept as an index because another job may be appended during the waits, which could
    // invalidate a reference.
    const qsizetype index = m_jobs.size() - 1;
    // The real dialog always answers later, never inside the call.
    const std::chrono::milliseconds noDelay{0};
    co_await QCoro::sleepFor(noDelay);
    if (m_answer == Answer::cancel)
        co_return false;

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(jobName);
        Paint watched = [this, paint = std::move(paint)](QPagedPaintDevice &device) {
            m_painting = true;
            // Clears the flag even when the painting throws; the job then stays unprinted.
            const auto done = qScopeGuard([this] { m_painting = false; });
            paint(device);
        };
        // On a worker, as the real printer is painted.
        auto painting = platform::paintAside(writer, std::move(watched));
        co_await std::move(painting);
    }
    // Reached once the writer and its buffer are gone, so the bytes are final.
    m_jobs[index].printed = true;
    m_jobs[index].pdf = bytes;
    co_return true;
}
