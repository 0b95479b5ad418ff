#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "models/json.h"
#include "services/api_exception.h"
#include "services/query_string.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class TokenStore;

// Extra request headers, in order; names compare without regard to case.
using ApiHeaders = QList<std::pair<QByteArray, QByteArray>>;
// Multipart files: form field name to local file path, in the order of the parts.
using UploadFiles = QList<std::pair<QString, QString>>;

struct DownloadedFile {
    QString fileName;    // a bare name (no folders), never empty
    QByteArray bytes;    // the body, unchanged
};

// A decoded answer with the body's text as the server sent it (after its
// character set), for callers that store the answer and decode it again later.
struct ApiAnswer {
    Json data;
    QString text;
    bool wellFormed = true;   // false when the text was not empty and not JSON
};

struct SendOptions {
    std::optional<Json> body;   // none: nothing is sent after the headers
    ApiHeaders headers;
    Query query;                // empty: a query written into the path stays
};

// The panel's one road to the REST server: URL against the configured origin,
// fixed headers and bearer token, a time limit while the server is silent,
// JSON decoding and the mapping of every failure to ApiException.
//
// The client's network manager (shared with the reachability probe) is given a
// cookie jar that stores nothing: no cookie of the server is ever sent back.
//
// Redirects are followed only within the server's origin, so the token never
// reaches another host; TLS errors are never ignored. A 401 answer clears the
// token (when the store still holds the one the request carried) and calls
// onUnauthorized before the caller sees the exception.
//
// Destroying the client ends every request it still waits on: each caller
// resumes with a network failure (see ApiException::network), so no waiting
// coroutine is left suspended.
class ApiClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeout{60000};
    // Answers above these sizes are refused instead of filling memory.
    static constexpr qint64 maxAnswerBytes = 64ll * 1024 * 1024;
    static constexpr qint64 maxDownloadBytes = 512ll * 1024 * 1024;
    // Answers above this size are decoded and parsed on a worker thread, so a
    // long answer does not stop the window; smaller ones cost less than the
    // hand-over and are parsed where they arrive.
    static constexpr qint64 backgroundParseBytes = 256 * 1024;

    static constexpr char16_t unexpectedMessagePrefix[] = u"حدث خطأ غير متوقع (";
    static constexpr char16_t missingFilePrefix[] = u"الملف المحدد لم يعد موجوداً: ";
    static constexpr char16_t unreadableFilePrefix[] = u"تعذّر فتح الملف المحدد: ";
    static constexpr char16_t tooLargeMessage[] = u"ردّ الخادم أكبر من أن يُقرأ على الجهاز.";

    // `client` is the process's one HTTP client and `tokens` the token store;
    // both must outlive the ApiClient. `baseUrl` is the origin, no trailing slash.
    ApiClient(QNetworkAccessManager &client, TokenStore &tokens, QString baseUrl, QObject *parent = nullptr);
    ~ApiClient() override;

    // One request with an optional JSON body. The decoded answer: a JSON object
    // (an empty body gives {}, any other JSON value v gives {"data": v}, text
    // that is not JSON gives {}).
    QCoro::Task<Json> send(QString method, QString path, SendOptions options = SendOptions());
    // send(), keeping the body's text beside the decoded answer.
    QCoro::Task<ApiAnswer> sendWithText(QString method, QString path, SendOptions options = SendOptions());
    QCoro::Task<Json> get(QString path, Query query = Query());
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt);
    // Always a POST; another verb travels as the last field "_method". Nested
    // fields are flattened to name[key] form. A file that does not exist fails
    // with status 0 (not offline) before anything is sent.
    QCoro::Task<Json> sendMultipart(QString method, QString path, std::optional<Json> fields, UploadFiles files,
                                    ApiHeaders headers = ApiHeaders());
    // A GET whose answer is a file; Accept "*/*".
    QCoro::Task<DownloadedFile> download(QString path, Query query = Query());

    // Called synchronously, after the token was cleared, when a 401 ends the
    // session. May be empty.
    void setOnUnauthorized(std::function<void()> callback) { m_onUnauthorized = std::move(callback); }
    // The limit on the server's silence: until the answer starts (counted from
    // the end of the upload) and between chunks of the body.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    QNetworkAccessManager &client() const { return m_client; }
    TokenStore &tokens() const { return m_tokens; }
    const QString &baseUrl() const { return m_baseUrl; }

    // base URL + path, the query replacing the path's own only when not empty.
    QUrl uri(const QString &path, const Query &query = {}) const;

    // Flattened multipart fields of a JSON value: objects as name[key], arrays as
    // name[i], null values and top-level plain values left out.
    static QList<std::pair<QString, QString>> flatten(const Json &fields);

    // The body's text in the character set of its Content-Type (UTF-8 for JSON
    // and when none is named, Latin-1 for other types); bytes invalid in that
    // set become replacement characters.
    static QString bodyText(const QByteArray &body, const QByteArray &contentType);
    // The decoded answer of a body's text (see send()); never throws.
    static Json decodeText(const QString &text);
    // As decodeText, but none for text that is not empty and not JSON.
    static std::optional<Json> tryDecodeText(const QString &text);
    // Field errors of the server's "errors" member.
    static FieldErrors fieldErrorsOf(const Json &errors);
    // The wait a "Retry-After" header asks for: delta-seconds or an HTTP date
    // (counted from `now`, never below 0); none when absent or unreadable.
    static std::optional<std::chrono::seconds> retryAfterOf(const QByteArray &header, const QDateTime &now);
    // The file name of a Content-Disposition header, or none.
    static std::optional<QString> fileNameFromDisposition(const QByteArray &header);

private:
    struct RawAnswer;
    static ApiHeaders headersFor(const ApiHeaders &extra, const std::optional<QString> &token);
    QCoro::Task<RawAnswer> dispatch(QNetworkReply *reply, qint64 limit);
    QCoro::Task<void> throwIfError(const RawAnswer &raw, Json decoded, std::optional<QString> token);

    QNetworkAccessManager &m_client;
    TokenStore &m_tokens;
    QString m_baseUrl;
    std::function<void()> m_onUnauthorized;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    // The replies dispatch() waits on, aborted when the client goes.
    QList<QPointer<QNetworkReply>> m_waiting;
};
