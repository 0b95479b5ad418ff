#include "services/api_client.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <unicode/ucnv.h>

#include "models/json_parse.h"
#include "models/json_read.h"
#include "services/token_store.h"

using namespace Qt::Literals::StringLiterals;

struct ApiClient::RawAnswer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray disposition;
    QByteArray retryAfter;
};

namespace {

// The three forms a recipient of an HTTP date must read: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form ("Sunday,
// 06-Nov-94 08:49:37 GMT") and asctime's ("Sun Nov  6 08:49:37 1994"), all in
// UTC. Invalid for anything else. A two-digit year more than 50 years ahead of
// `now` is the latest past year with those digits.
QDateTime httpDate(const QString &text, const QDateTime &now)
{
    static const QRegularExpression imf(
        uR"(^[A-Za-z]{3}, (\d{2}) ([A-Za-z]{3}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)"_s);
    static const QRegularExpression rfc850(
        uR"(^[A-Za-z]{6,9}, (\d{2})-([A-Za-z]{3})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) GMT$)"_s);
    static const QRegularExpression asctime(
        uR"(^[A-Za-z]{3} ([A-Za-z]{3}) ( \d|\d{2}) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)"_s);
    static const QStringList months{u"jan"_s, u"feb"_s, u"mar"_s, u"apr"_s, u"may"_s, u"jun"_s,
                                    u"jul"_s, u"aug"_s, u"sep"_s, u"oct"_s, u"nov"_s, u"dec"_s};

    QString day, month, year, hour, minute, second;
    if (const auto a = imf.match(text); a.hasMatch()) {
        day = a.captured(1); month = a.captured(2); year = a.captured(3);
        hour = a.captured(4); minute = a.captured(5); second = a.captured(6);
    } else if (const auto b = rfc850.match(text); b.hasMatch()) {
        day = b.captured(1); month = b.captured(2); year = b.captured(3);
        hour = b.captured(4); minute = b.captured(5); second = b.captured(6);
    } else if (const auto c = asctime.match(text); c.hasMatch()) {
        month = c.captured(1); day = c.captured(2).trimmed();
        hour = c.captured(3); minute = c.captured(4); second = c.captured(5); year = c.captured(6);
    } else {
        return {};
    }
    const int monthNumber = int(months.indexOf(month.toLower())) + 1;
    int fullYear = year.toInt();
    if (year.size() == 2) {
        const int nowYear = now.toUTC().date().year();
        fullYear += nowYear / 100 * 100;
        if (fullYear > nowYear + 50)
            fullYear -= 100;
    }
    const QDate date(fullYear, monthNumber, day.toInt());
    // A leap second stands for the second before the next minute.
    const QTime time(hour.toInt(), minute.toInt(), std::min(second.toInt(), 59));
    if (monthNumber == 0 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// The panel's only credentials are its own headers. A cookie the server sets
// would otherwise ride on every later request and on the probe, across
// sign-out and sign-in, carrying one administrator's server session into the
// next one's requests.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    bool insertCookie(const QNetworkCookie &) override { return false; }
    bool updateCookie(const QNetworkCookie &) override { return false; }
};

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, DeleteLater>;

// Replaces a header of the same name (any case) in its place, else appends.
void setHeader(ApiHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &[existing, existingValue] : headers) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            existingValue = value;
            return;
        }
    }
    headers.append({name, value});
}

void removeHeader(ApiHeaders &headers, QByteArrayView name)
{
    headers.removeIf([name](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// A line break in a value (a token as the server sent it, say) would start a
// header of its own.
bool isSafeHeader(const QByteArray &name, const QByteArray &value)
{
    const auto breaks = [](const QByteArray &text) {
        return text.contains('\r') || text.contains('\n') || text.contains('\0');
    };
    return !name.isEmpty() && !breaks(name) && !breaks(value);
}

QNetworkRequest requestFor(const QUrl &url, const ApiHeaders &headers)
{
    QNetworkRequest request(url);
    // Same origin only: the bearer token must never travel to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : headers) {
        if (isSafeHeader(name, value))
            request.setRawHeader(name, value);
    }
    return request;
}

// Errors after which the reply still holds a server's answer with a status.
// Everything else (refused, reset, dropped mid-body, malformed, our own abort)
// means no usable answer came.
bool carriesAnswer(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return true;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownNetworkError:
        return false;
    default:
        return int(error) >= 100;
    }
}

// "multipart/form-data" header values: a quote or line break in a name would
// end the value or the header early.
QByteArray escapeDispositionValue(const QString &value)
{
    QByteArray out = value.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

QByteArray dispositionOf(const QString &name, const std::optional<QString> &fileName = std::nullopt)
{
    QByteArray out = "form-data; name=\"" + escapeDispositionValue(name) + '"';
    if (fileName)
        out += "; filename=\"" + escapeDispositionValue(*fileName) + '"';
    return out;
}

void flattenInto(const QString &prefix, const Json &value, QList<std::pair<QString, QString>> &out)
{
    if (value.is_object()) {
        for (const auto &[name, member] : value.items()) {
            const QString key = QString::fromStdString(name);
            flattenInto(prefix.isEmpty() ? key : prefix + u'[' + key + u']', member, out);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            flattenInto(prefix + u'[' + QString::number(i) + u']', value[i], out);
    } else if (!value.is_null() && !prefix.isEmpty()) {
        out.append({prefix, JsonRead::text(value)});
    }
}

struct MediaType {
    QByteArray type;                  // lower case, no parameters
    std::optional<QByteArray> charset;
};

MediaType parseMediaType(const QByteArray &header)
{
    MediaType media;
    const QList<QByteArray> parts = header.split(';');
    media.type = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        media.charset = value;
        break;
    }
    return media;
}

// Character sets Qt's own decoders do not know (windows-1256 among them) go
// through ICU, which substitutes what it cannot map.
std::optional<QString> decodeWithIcu(const QByteArray &bytes, const QByteArray &charset)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(charset.constData(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    const auto close = qScopeGuard([converter] { ucnv_close(converter); });
    QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                         bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(length);
    return out;
}

QString decodeCharset(const QByteArray &bytes, const QByteArray &charset)
{
    auto encoding = QStringConverter::encodingForName(charset.constData());
    if (encoding) {
        QStringDecoder decoder(*encoding);   // replaces invalid sequences by default
        return decoder(bytes);
    }
    if (bytes.size() < std::numeric_limits<int32_t>::max() / 2) {
        if (auto text = decodeWithIcu(bytes, charset))
            return *text;
    }
    // An unknown character set: UTF-8 is the likeliest, and it cannot fail.
    return QString::fromUtf8(bytes);
}

QString lastSegment(const QString &path)
{
    return path.section(u'/', -1);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

struct DecodedBody {
    QString text;
    std::optional<Json> data;   // none when the text is not empty and not JSON
};

DecodedBody decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    DecodedBody decoded;
    decoded.text = ApiClient::bodyText(body, contentType);
    decoded.data = ApiClient::tryDecodeText(decoded.text);
    return decoded;
}

// A long answer takes seconds to decode and parse: it is done on a worker of
// the global pool while the window goes on, and the caller resumes on its own
// thread. Short ones are decoded at once.
QCoro::Task<DecodedBody> decodeAnswer(QByteArray body, QByteArray contentType)
{
    if (body.size() <= ApiClient::backgroundParseBytes)
        co_return decodeBody(body, contentType);
    // Handed over in a shared pointer: QFuture gives out copies of its result,
    // and copying a long answer's tree here would cost what the worker saved.
    QFuture<std::shared_ptr<DecodedBody>> work =
        QtConcurrent::run([body = std::move(body), contentType = std::move(contentType)] {
            return std::make_shared<DecodedBody>(decodeBody(body, contentType));
        });
    const std::shared_ptr<DecodedBody> decoded = co_await work;
    co_return std::move(*decoded);
}

} // namespace

ApiClient::ApiClient(QNetworkAccessManager &client, TokenStore &tokens, QString baseUrl, QObject *parent)
    : QObject(parent), m_client(client), m_tokens(tokens), m_baseUrl(std::move(baseUrl))
{
    // The manager is shared with the reachability probe: neither keeps cookies.
    m_client.setCookieJar(new NoCookieJar(&m_client));
}

ApiClient::~ApiClient()
{
    // A reply that is never finished leaves its waiting coroutines suspended
    // for good, with every frame up the chain. Aborting finishes it at once:
    // each dispatch() resumes here with a network failure and its callers
    // unwind, checking (as after any wait) that what they own is still there.
    const QList<QPointer<QNetworkReply>> waiting = std::exchange(m_waiting, {});
    for (const QPointer<QNetworkReply> &reply : waiting) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

QUrl ApiClient::uri(const QString &path, const Query &query) const
{
    QUrl url(m_baseUrl + path);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query_string::encode(query)), QUrl::StrictMode);
    return url;
}

ApiHeaders ApiClient::headersFor(const ApiHeaders &extra, const std::optional<QString> &token)
{
    ApiHeaders headers;
    setHeader(headers, "Accept", "application/json");
    setHeader(headers, "X-Panel-Client", "windows");
    for (const auto &[name, value] : extra)
        setHeader(headers, name, value);
    if (token)
        setHeader(headers, "Authorization", "Bearer " + token->toUtf8());
    return headers;
}

QCoro::Task<Json> ApiClient::send(QString method, QString path, SendOptions options)
{
    auto answer = co_await sendWithText(std::move(method), std::move(path), std::move(options));
    co_return std::move(answer.data);
}

QCoro::Task<ApiAnswer> ApiClient::sendWithText(QString method, QString path, SendOptions options)
{
    const QPointer<ApiClient> self(this);
    const QUrl url = uri(path, options.query);
    const std::optional<QString> token = co_await m_tokens.read();
    if (!self)
        throw ApiException::network();

    ApiHeaders headers{{"Content-Type", "application/json"}};
    for (const auto &[name, value] : headersFor(options.headers, token))
        setHeader(headers, name, value);
    QByteArray body;
    if (options.body) {
        body = QByteArray::fromStdString(options.body->dump(-1, ' ', false, Json::error_handler_t::replace));
        setHeader(headers, "Content-Type", "application/json; charset=utf-8");
    }

    const QNetworkRequest request = requestFor(url, headers);
    QNetworkReply *reply = nullptr;
    if (method == u"GET" && !options.body)
        reply = m_client.get(request);
    else if (method == u"POST")
        reply = m_client.post(request, body);
    else if (method == u"PUT")
        reply = m_client.put(request, body);
    else if (options.body)
        reply = m_client.sendCustomRequest(request, method.toLatin1(), body);
    else
        reply = m_client.sendCustomRequest(request, method.toLatin1());
    const RawAnswer raw = co_await dispatch(reply, maxAnswerBytes);

    auto decoding = decodeAnswer(raw.body, raw.contentType);
    DecodedBody decoded = co_await decoding;
    // The client may have gone while a worker parsed the answer.
    if (!self)
        throw ApiException::network();
    ApiAnswer answer;
    answer.text = std::move(decoded.text);
    answer.wellFormed = decoded.data.has_value();
    answer.data = decoded.data ? std::move(*decoded.data) : Json::object();
    // Only a refusal needs the answer's copy: a long one costs as much to copy
    // as to parse.
    if (!isSuccess(raw.status))
        co_await throwIfError(raw, answer.data, token);
    co_return answer;
}

QCoro::Task<Json> ApiClient::get(QString path, Query query)
{
    SendOptions options;
    options.query = std::move(query);
    auto sending = send(u"GET"_s, std::move(path), std::move(options));
    co_return co_await std::move(sending);
}

QCoro::Task<Json> ApiClient::post(QString path, std::optional<Json> body)
{
    SendOptions options;
    options.body = std::move(body);
    auto sending = send(u"POST"_s, std::move(path), std::move(options));
    co_return co_await std::move(sending);
}

QCoro::Task<Json> ApiClient::sendMultipart(QString method, QString path, std::optional<Json> fields, UploadFiles files,
                                           ApiHeaders headers)
{
    // Every file is checked before anything goes out: half an upload helps nobody.
    for (const auto &[field, filePath] : files) {
        if (!QFileInfo(filePath).isFile())
            throw ApiException(0, QString::fromUtf16(missingFilePrefix) + lastSegment(filePath));
    }

    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    auto textFields = flatten(fields.value_or(Json::object()));
    if (method != u"POST")
        textFields.append({u"_method"_s, method});
    for (const auto &[name, value] : textFields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", dispositionOf(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    for (const auto &[field, filePath] : files) {
        auto *file = new QFile(filePath, multipart.get());
        if (!file->open(QIODevice::ReadOnly))
            throw ApiException(0, QString::fromUtf16(unreadableFilePrefix) + lastSegment(filePath));
        QHttpPart part;
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setRawHeader("Content-Disposition", dispositionOf(field, QFileInfo(filePath).fileName()));
        part.setBodyDevice(file);
        multipart->append(part);
    }

    const QPointer<ApiClient> self(this);
    const std::optional<QString> token = co_await m_tokens.read();
    if (!self)
        throw ApiException::network();
    // The encoder writes the Content-Type with its boundary; a caller's would break it.
    removeHeader(headers, "Content-Type");
    const QNetworkRequest request = requestFor(uri(path), headersFor(headers, token));
    QNetworkReply *reply = m_client.post(request, multipart.get());
    multipart.release()->setParent(reply);
    const RawAnswer raw = co_await dispatch(reply, maxAnswerBytes);

    auto decoding = decodeAnswer(raw.body, raw.contentType);
    DecodedBody answer = co_await decoding;
    if (!self)
        throw ApiException::network();
    Json decoded = answer.data ? std::move(*answer.data) : Json::object();
    if (!isSuccess(raw.status))
        co_await throwIfError(raw, decoded, token);
    co_return decoded;
}

QCoro::Task<DownloadedFile> ApiClient::download(QString path, Query query)
{
    const QPointer<ApiClient> self(this);
    const QUrl url = uri(path, query);
    const std::optional<QString> token = co_await m_tokens.read();
    if (!self)
        throw ApiException::network();
    ApiHeaders headers = headersFor({}, token);
    setHeader(headers, "Accept", "*/*");
    QNetworkReply *reply = m_client.get(requestFor(url, headers));
    RawAnswer raw = co_await dispatch(reply, maxDownloadBytes);

    if (!isSuccess(raw.status)) {
        auto refusing = throwIfError(raw, decodeText(bodyText(raw.body, raw.contentType)), token);
        co_await std::move(refusing);
    }

    DownloadedFile file;
    if (auto name = fileNameFromDisposition(raw.disposition))
        file.fileName = *name;
    else
        file.fileName = lastSegment(url.path());
    if (file.fileName.isEmpty())
        file.fileName = u"download"_s;
    file.bytes = std::move(raw.body);
    co_return file;
}

QCoro::Task<ApiClient::RawAnswer> ApiClient::dispatch(QNetworkReply *rawReply, qint64 limit)
{
    ReplyHandle reply(rawReply);
    bool timedOut = false;
    bool tooLarge = false;

    // One silence limit: it starts when the request goes out, restarts with each
    // piece of the upload (so the wait for the answer counts from the end of the
    // body) and with each piece of the answer.
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(m_timeout);
    const auto stop = [&reply] {
        if (reply->isRunning())
            reply->abort();
    };
    connect(&silence, &QTimer::timeout, &silence, [&] {
        timedOut = true;
        stop();
    });
    const auto restart = [&silence] { silence.start(); };
    // Too large is known from the announced length or from what has piled up
    // unread; progress signals are throttled and may come too late to tell.
    const auto refuseIfTooLarge = [&, limit](qint64 size) {
        if (size <= limit)
            return false;
        tooLarge = true;
        stop();
        return true;
    };
    connect(reply.get(), &QNetworkReply::uploadProgress, &silence, restart);
    connect(reply.get(), &QNetworkReply::redirected, &silence, restart);
    connect(reply.get(), &QNetworkReply::metaDataChanged, &silence, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!(length.isValid() && refuseIfTooLarge(length.toLongLong())))
            silence.start();
    });
    connect(reply.get(), &QNetworkReply::readyRead, &silence, [&] {
        if (!refuseIfTooLarge(reply->bytesAvailable()))
            silence.start();
    });
    if (!reply->isFinished())
        silence.start();

    // Known to the client until it finishes, so that a client going away ends it.
    const QPointer<ApiClient> self(this);
    m_waiting.append(reply.get());
    co_await reply.get();
    silence.stop();
    if (self)
        m_waiting.removeIf([&reply](const QPointer<QNetworkReply> &waiting) {
            return !waiting || waiting == reply.get();
        });

    if (tooLarge)
        throw ApiException(0, QString::fromUtf16(tooLargeMessage));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut || !status.isValid() || !carriesAnswer(reply->error()))
        throw ApiException::network();

    RawAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.disposition = reply->rawHeader("Content-Disposition");
    answer.retryAfter = reply->rawHeader("Retry-After");
    co_return answer;
}

QCoro::Task<void> ApiClient::throwIfError(const RawAnswer &raw, Json decoded, std::optional<QString> token)
{
    const int status = raw.status;
    if (isSuccess(status))
        co_return;
    if (status == 401) {
        // Only the session that sent the refused request ends: a late 401 of an
        // older token must not sign out the administrator who signed in since.
        // The token store outlives the client; the client itself may go while
        // the store answers, and with it the callback.
        const QPointer<ApiClient> self(this);
        const std::optional<QString> current = co_await m_tokens.read();
        if (current == token) {
            try {
                co_await m_tokens.clear();
            } catch (const std::exception &) {
                // The refused token is of no use to anyone: the session ends all
                // the same, and the server refuses that token again next time.
            }
            if (self && m_onUnauthorized)
                m_onUnauthorized();
        }
    }
    QString message;
    const auto nonEmptyText = [&decoded](const char *key) -> std::optional<QString> {
        const auto member = decoded.find(key);
        // A text or its translations; any other value is no message.
        if (member == decoded.end() || !(member->is_string() || member->is_object()))
            return std::nullopt;
        QString text = JsonRead::shownText(*member);
        if (text.trimmed().isEmpty())
            return std::nullopt;
        return text;
    };
    if (auto text = nonEmptyText("message"))
        message = *text;
    else if (auto data = nonEmptyText("data"))
        message = *data;
    else
        message = QString::fromUtf16(unexpectedMessagePrefix) + QString::number(status) + u")."_s;
    const auto errors = decoded.find("errors");
    ApiException error(status, message, errors == decoded.end() ? FieldErrors{} : fieldErrorsOf(*errors));
    error.setRetryAfter(retryAfterOf(raw.retryAfter, QDateTime::currentDateTimeUtc()));
    throw error;
}

std::optional<std::chrono::seconds> ApiClient::retryAfterOf(const QByteArray &header, const QDateTime &now)
{
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qlonglong seconds = value.toLongLong(&isNumber);
    if (isNumber) {
        if (seconds < 0)
            return std::nullopt;
        return std::chrono::seconds(seconds);
    }
    // An HTTP date in any of its three forms; a date with a numeric zone, which
    // some servers send, is read as RFC 2822.
    QDateTime at = httpDate(QString::fromLatin1(value), now);
    if (!at.isValid())
        at = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    return std::chrono::seconds(std::max<qint64>(0, now.secsTo(at)));
}

QList<std::pair<QString, QString>> ApiClient::flatten(const Json &fields)
{
    QList<std::pair<QString, QString>> out;
    flattenInto({}, fields, out);
    return out;
}

QString ApiClient::bodyText(const QByteArray &body, const QByteArray &contentType)
{
    const MediaType media = parseMediaType(contentType);
    if (media.charset)
        return decodeCharset(body, *media.charset);
    // JSON is UTF-8 by definition, and an answer that names no type at all is
    // most likely JSON; only a named non-JSON type falls back to Latin-1.
    if (media.type.isEmpty() || media.type == "application/json" || media.type.endsWith("+json"))
        return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

Json ApiClient::decodeText(const QString &text)
{
    std::optional<Json> value = tryDecodeText(text);
    return value ? std::move(*value) : Json::object();
}

std::optional<Json> ApiClient::tryDecodeText(const QString &text)
{
    if (text.isEmpty())
        return Json::object();
    std::optional<Json> value = json_parse::parse(text.toUtf8());
    if (!value)
        return std::nullopt;
    if (value->is_object())
        return std::move(*value);
    Json wrapped = Json::object();
    wrapped["data"] = std::move(*value);
    return wrapped;
}

FieldErrors ApiClient::fieldErrorsOf(const Json &errors)
{
    FieldErrors out;
    if (!errors.is_object())
        return out;
    for (const auto &[name, value] : errors.items()) {
        const Json &first = value.is_array() && !value.empty() ? value.front() : value;
        out.append({QString::fromStdString(name), JsonRead::shownText(first)});
    }
    return out;
}

std::optional<QString> ApiClient::fileNameFromDisposition(const QByteArray &header)
{
    static const QRegularExpression pattern(uR"re(filename="?([^";]+)"?)re"_s);
    const auto match = pattern.match(QString::fromUtf8(header));
    if (!match.hasMatch())
        return std::nullopt;
    // Only a bare name: the caller proposes it in a save dialog.
    QString name = match.captured(1).section(u'/', -1).section(u'\\', -1).trimmed();
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    return name;
}
