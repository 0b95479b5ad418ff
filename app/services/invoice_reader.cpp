#include "services/invoice_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <QCoroSignal>
#include <QCoroTimer>

#include "models/json_parse.h"
#include "models/json_read.h"
#include "platform/reading_page.h"
#include "platform/web_reading_module.h"
#include "services/ocr_asset_server.h"

using namespace Qt::StringLiterals;

namespace {

QString typeOf(const Json &message)
{
    const auto found = message.find("type");
    return found != message.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

Json errorMessage(const QString &text)
{
    return Json{{"type", "error"}, {"message", text.toStdString()}};
}

// The page's "message" of an "error"; a generic text when it gave none, so that
// the user never sees an empty alert.
QString errorText(const Json &message)
{
    const QString text = JsonRead::str(message, "message");
    if (text.trimmed().isEmpty())
        return u"تعذّرت قراءة الفاتورة بسبب خطأ في صفحة القراءة. أعد المحاولة."_s;
    return text;
}

QString tooLarge(const QString &name)
{
    return u"الملف "_s + name + u" أكبر من 15 ميغابايت."_s;
}

QString unreadable(const QString &name)
{
    return u"تعذّرت قراءة الملف "_s + name + u"."_s;
}

// One file as the page takes it: {"name", "type", "b64"}, in this order.
Json fileEntry(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.isFile())
        throw InvoiceReadException(unreadable(name));
    if (info.size() > WebviewInvoiceReader::maxFileBytes)
        throw InvoiceReadException(tooLarge(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw InvoiceReadException(unreadable(name));
    // Read one byte past the limit: a file that grew since its size was taken
    // is still refused.
    const QByteArray bytes = file.read(WebviewInvoiceReader::maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw InvoiceReadException(unreadable(name));
    if (bytes.size() > WebviewInvoiceReader::maxFileBytes)
        throw InvoiceReadException(tooLarge(name));
    Json entry = Json::object();
    entry["name"] = name.toStdString();
    entry["type"] = WebviewInvoiceReader::mimeFor(name).toStdString();
    entry["b64"] = bytes.toBase64().toStdString();
    return entry;
}

} // namespace

WebviewInvoiceReader::WebviewInvoiceReader(OcrAssetServer &server, PageFactory createPage, QObject *parent)
    : QObject(parent), m_server(server), m_createPage(std::move(createPage))
{
    if (!m_createPage)
        m_createPage = [] {
            QString reason;
            std::unique_ptr<platform::ReadingPage> page = platform::createWebEngineReadingPage(&reason);
            if (!page) {
                qWarning("invoice reader: the reading engine did not load: %s", qPrintable(reason));
                throw InvoiceReadException(u"تعذّر تشغيل محرك قراءة الفواتير على هذا الجهاز."_s);
            }
            return page;
        };
}

WebviewInvoiceReader::~WebviewInvoiceReader() = default;

QString WebviewInvoiceReader::mimeFor(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : fileName.mid(dot).toLower();
    if (extension == u".pdf"_s)
        return u"application/pdf"_s;
    if (extension == u".png"_s)
        return u"image/png"_s;
    if (extension == u".webp"_s)
        return u"image/webp"_s;
    return u"image/jpeg"_s;
}

void WebviewInvoiceReader::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

void WebviewInvoiceReader::setReading(bool reading)
{
    if (m_reading == reading)
        return;
    m_reading = reading;
    emit readingChanged();
}

void WebviewInvoiceReader::publish(const QString &json)
{
    std::optional<Json> value = json_parse::parse(json.toUtf8());
    // A text posted by the page carries the JSON of the message itself.
    if (value && value->is_string())
        value = json_parse::parse(value->get<std::string>());
    if (!value || !value->is_object())
        return;
    emit messages(*value);
}

QCoro::Task<QList<Json>> WebviewInvoiceReader::readWords(QStringList paths, ReadProgress onProgress)
{
    // Messages carry the document that posted them, not the reading, so a
    // second reading in the same document would take the first one's outcome.
    if (m_reading)
        throw InvoiceReadException(u"قراءة فاتورة أخرى جارية الآن. انتظر حتى تنتهي ثم أعد المحاولة."_s);
    setReading(true);
    QPointer self(this);
    const auto idle = qScopeGuard([self] {
        if (self)
            self->setReading(false);
    });

    Json files = Json::array();
    for (const QString &path : paths)
        files.push_back(fileEntry(path));

    platform::ReadingPage *page = co_await _ensure();

    struct Outcome {
        std::optional<QList<Json>> words;
        std::optional<QString> error;
        bool settled() const { return words || error; }
    } outcome;
    QTimer latch;
    latch.setSingleShot(true);
    // Subscribed before the script goes out, so that no early message is missed.
    const auto subscription = connect(this, &WebviewInvoiceReader::messages, &latch, [&](const Json &message) {
        const QString type = typeOf(message);
        if (type == u"progress"_s) {
            const auto p = message.find("p");
            if (p == message.end() || !p->is_number())
                return;
            if (onProgress)
                onProgress(JsonRead::str(message, "label"), p->get<double>());
        } else if (type == u"done"_s && !outcome.settled()) {
            const auto found = message.find("words");
            if (found == message.end() || !found->is_array())
                return;
            QList<Json> words;
            words.reserve(qsizetype(found->size()));
            for (const Json &word : *found) {
                if (!word.is_object())
                    return;
                words.append(word);
            }
            outcome.words = std::move(words);
            latch.start(0);
        } else if (type == u"error"_s && !outcome.settled()) {
            outcome.error = errorText(message);
            latch.start(0);
        }
    });
    const auto unsubscribe = qScopeGuard([subscription] { QObject::disconnect(subscription); });

    const std::string list = files.dump(-1, ' ', false, Json::error_handler_t::replace);
    files = Json();
    auto reading = page->runScript(u"readInvoice("_s + QString::fromStdString(list) + u")"_s);
    co_await std::move(reading);
    if (!self)
        throw InvoiceReadException(u"توقفت القراءة."_s);

    if (!outcome.settled()) {
        latch.start(m_waits.reading);
        co_await qCoro(&latch, &QTimer::timeout);
    }
    if (!self)
        throw InvoiceReadException(u"توقفت القراءة."_s);
    if (outcome.words)
        co_return std::move(*outcome.words);
    if (outcome.error)
        throw InvoiceReadException(*outcome.error);
    // The abandoned reading may still finish in the page; loading the page
    // again before the next reading keeps its late answer away from that one.
    setReady(false);
    throw InvoiceReadException(u"استغرقت القراءة وقتاً طويلاً. جرّب صورة أوضح أو أقل عدداً."_s);
}

QCoro::Task<platform::ReadingPage *> WebviewInvoiceReader::_ensure()
{
    if (!m_controller) {
        std::unique_ptr<platform::ReadingPage> page = m_createPage();
        co_await page->initialize();
        // Only the document loaded last speaks: one that a reload replaced (after
        // a reading timed out, say) may still post its late outcome.
        connect(page.get(), &platform::ReadingPage::messagePosted, this,
                [this, raw = page.get()](const QString &json, quint64 document) {
                    if (document == raw->document())
                        publish(json);
                });
        // A page whose process ended reports nothing more: end what waits on it.
        connect(page.get(), &platform::ReadingPage::terminated, this, [this] {
            setReady(false);
            emit messages(errorMessage(u"توقفت صفحة القراءة عن العمل. أعد المحاولة."_s));
        });
        m_controller = std::move(page);
    }
    if (!m_ready) {
        const QString base = co_await m_server.start();

        // The wait and its clock begin before the page is requested: the page may
        // report while the load call is still under way.
        std::optional<Json> first;
        QTimer latch;
        latch.setSingleShot(true);
        const auto subscription = connect(this, &WebviewInvoiceReader::messages, &latch, [&](const Json &message) {
            const QString type = typeOf(message);
            if (!first && (type == u"ready"_s || type == u"error"_s)) {
                first = message;
                latch.start(0);
            }
        });
        const auto unsubscribe = qScopeGuard([subscription] { QObject::disconnect(subscription); });
        latch.start(m_waits.pageLoad);

        QPointer self(this);
        auto loading = m_controller->load(QUrl(base + u"harness.html"_s));
        co_await std::move(loading);
        if (!first && self)
            co_await qCoro(&latch, &QTimer::timeout);
        if (!self)
            throw InvoiceReadException(u"توقفت القراءة."_s);
        if (!first)
            first = errorMessage(u"انتهت مهلة تحميل ملف القراءة."_s);
        if (typeOf(*first) == u"error"_s)
            throw InvoiceReadException(errorText(*first));
        setReady(true);
    }
    co_return m_controller.get();
}
