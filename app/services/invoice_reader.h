#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/json.h"
#include "services/invoice_read_exception.h"

class OcrAssetServer;
namespace platform {
class ReadingPage;
}

// Called with the label of the current step and the fraction done.
using ReadProgress = std::function<void(const QString &label, std::optional<double> fraction)>;

// Turns invoice files (photographs, scans, PDF documents) into the word objects
// that the server's invoice analysis takes.
class InvoiceReader {
public:
    virtual ~InvoiceReader() = default;
    // The words, exactly as recognised and in the page's order. Fails with
    // InvoiceReadException, whose message is for the user.
    virtual QCoro::Task<QList<Json>> readWords(QStringList paths, ReadProgress onProgress) = 0;
};

// Reads in the reading page, loaded once per process from the OcrAssetServer
// into an invisible web page. The page and the server, once created, are kept
// until the reader is destroyed; the server must outlive the reader.
class WebviewInvoiceReader : public QObject, public InvoiceReader {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
public:
    using PageFactory = std::function<std::unique_ptr<platform::ReadingPage>()>;
    struct Waits {
        std::chrono::milliseconds pageLoad{std::chrono::seconds(30)};
        std::chrono::milliseconds reading{std::chrono::seconds(240)};
    };

    static constexpr qint64 maxFileBytes = 15 * 1024 * 1024;

    // createPage is called on the first reading that gets past the size checks;
    // by default it builds the web engine page.
    explicit WebviewInvoiceReader(OcrAssetServer &server, PageFactory createPage = {}, QObject *parent = nullptr);
    ~WebviewInvoiceReader() override;

    // One reading at a time: a call while another runs fails at once.
    QCoro::Task<QList<Json>> readWords(QStringList paths, ReadProgress onProgress) override;

    // True once the page has reported that its scripts are loaded; false again
    // after a reading timed out or the page's process ended.
    bool ready() const { return m_ready; }
    bool reading() const { return m_reading; }

    Waits waits() const { return m_waits; }
    void setWaits(Waits waits) { m_waits = waits; }

    // The "type" of a file as the page receives it, from its last extension.
    static QString mimeFor(const QString &fileName);

signals:
    // Every message of the page, decoded to an object; delivered only to the
    // connections present when it arrives.
    void messages(const Json &message);
    void readyChanged();
    void readingChanged();

private:
    QCoro::Task<platform::ReadingPage *> _ensure();
    void publish(const QString &json);
    void setReady(bool ready);
    void setReading(bool reading);

    OcrAssetServer &m_server;
    PageFactory m_createPage;
    std::unique_ptr<platform::ReadingPage> m_controller;
    Waits m_waits;
    bool m_ready = false;
    bool m_reading = false;
};
