#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "services/api_exception.h"
#include "services/panel_data.h"
#include "services/query_string.h"

class BusyIndicator;
class ElidedLabel;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The strip above content that comes from the device's saved copy.
class OfflineCopyBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t message[] = u"تعرض نسخة محفوظة على الجهاز لعدم وجود اتصال";

    explicit OfflineCopyBanner(std::optional<QDateTime> fetchedAt = std::nullopt, QWidget *parent = nullptr);

    void setFetchedAt(std::optional<QDateTime> fetchedAt);
    QString text() const;
    // The message, with " (آخر تحديث yyyy/MM/dd HH:mm)" when the time is known.
    static QString textFor(const std::optional<QDateTime> &fetchedAt);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_text;
};

// What a page shows when nothing could be loaded: an icon by the kind of failure,
// the message (a fixed text for 403) and, except for 403, a retry button.
class ErrorState : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t forbiddenMessage[] = u"ليست لديك صلاحية لفتح هذه الصفحة.";
    static constexpr char16_t retryLabel[] = u"إعادة المحاولة";

    ErrorState(const ApiException &error, std::function<void()> onRetry, QWidget *parent = nullptr);

    void setError(const ApiException &error);
    QString text() const;
    // "cloud_off", "lock" or "error_outline".
    QString iconName() const { return m_iconName; }
    // Null for a 403.
    QPushButton *retryButton() const;

private:
    std::function<void()> m_onRetry;
    QLabel *m_icon;
    ElidedLabel *m_text;
    QPushButton *m_retry;
    QString m_iconName;
};

// A page's view of one server path, loaded through PanelData::load (so a saved
// copy is shown when the server cannot be reached). It shows a progress ring
// until the first answer, ErrorState while nothing was loaded, and otherwise the
// content with the saved-copy strip above it when the answer came from the device.
//
// The content is created once, from the first answer, and then updated in place
// with every later answer: what the user typed, ticked or scrolled in it stays.
// It reloads when PanelData's revision changes, when its path or query changes,
// and on reload(). Of several loads in flight only the newest one's answer is
// applied; a failed reload leaves the content as it was, without a message. A
// fault that is not the server's (an unreadable answer, content that cannot be
// built) shows an alert with the view's unexpected message, except on a reload
// after a change elsewhere over content already shown, which stays silent.
class ApiView : public QWidget {
    Q_OBJECT
public:
    // Creates the content from the first answer; the view takes ownership.
    // `data` is the answer's "data" member when that is an object, else the whole answer.
    using Build = std::function<QWidget *(const Json &data, ApiView &view)>;
    // Brings the content up to date with a later answer. Without it, each later
    // answer that differs from the one shown builds the content anew (for content
    // with nothing the user can change); an equal answer leaves it as it is.
    using Update = std::function<void(QWidget *content, const Json &data)>;

    // One of several paths a view loads at once.
    struct Source {
        QString path;
        Query query{};
        bool ajax = false;
        // A failure of an optional source leaves null in its place instead of
        // failing the whole view (the parts built on it are left out).
        bool optional = false;
        // Started only once every source that is not deferred has answered, and
        // not at all when one of those failed (for paths that only add to the
        // first ones). On the first load the content is built as soon as the
        // others have answered, with null in the deferred places, and updated
        // again when the deferred ones are in; later loads apply everything at once.
        bool deferred = false;
    };

    struct Config {
        QString path;
        Query query;
        bool ajax = false;      // a partial load: marked and cached apart
        bool compact = false;   // only as tall as its content (inside a scrolling page)
        Build build;
        Update update;
        // When given, the view loads every source together instead of `path`: the
        // data is a list with each answer's data (as for one path) in source
        // order; the saved-copy strip shows when any answer is a saved copy, with
        // the oldest copy's time; the first failure of a required source, in
        // source order, is the view's failure.
        QList<Source> sources{};
        // The message shown for a failure that is not the server's (an unreadable
        // answer, a fault while building the content); empty: the panel's generic one.
        QString unexpectedMessage{};
    };

    ApiView(PanelData &data, Config config, QWidget *parent = nullptr);

    // New sources load again when they differ from the current ones.
    void setSources(QList<Source> sources);
    const QList<Source> &sources() const { return m_config.sources; }

    // A new path or query loads again only when it differs from the current one
    // (the query compared pair by pair, in order); the same ones again do
    // nothing, also after their load failed: the error state's retry, the
    // refresh buttons (reload) and the gateway's revision load them again.
    void setPath(const QString &path);
    void setQuery(const Query &query);
    void setTarget(const QString &path, const Query &query);
    // As setQuery, for a change the user asked for (a filter applied, another
    // page): completes when the load it started has ended, with that load's
    // failure as reloadChecked gives it; none at once when the query is the
    // current one (nothing is loaded). Never throws.
    QCoro::Task<std::optional<ApiException>> setQueryChecked(Query query);
    const QString &path() const { return m_config.path; }
    const Query &query() const { return m_config.query; }

    // Loads again; completes when this load has ended (applied, dropped or failed).
    // Never throws.
    QCoro::Task<> reload();
    // As reload(), for a load the user asked for: gives the server's failure when
    // this load failed and that failure was applied (the content, if any, stayed),
    // none when its answer was applied or a newer load replaced it.
    QCoro::Task<std::optional<ApiException>> reloadChecked();

    // Whether the content on screen is the answer for the current path, query
    // and sources: false before the first answer, while a changed query loads,
    // and after such a load failed (the content then stays as it was). A print
    // or an export of what is shown asks this first.
    bool showsCurrent() const;

    bool loading() const { return m_loading; }
    const std::optional<Loaded> &loaded() const { return m_loaded; }
    const std::optional<ApiException> &lastError() const { return m_error; }
    // The data handed to the content: see Build.
    static Json contentData(const Json &answer);

    // The parts on screen; null when not shown.
    QWidget *content() const { return m_content; }
    OfflineCopyBanner *banner() const;
    ErrorState *errorState() const;
    BusyIndicator *progress() const;

signals:
    // An answer or a failure was applied (dropped ones do not count).
    void settled();
    // The path, query or sources changed (a load for them has started).
    void targetChanged();

private:
    // Shows the first sources' answers; false when the load is no longer wanted.
    using EarlyAnswer = std::function<bool(const Loaded &)>;
    static QCoro::Task<Loaded> fetch(PanelData &data, Config config, EarlyAnswer early);
    // A load the user asked for reports a fault that is not the server's; a
    // reload after a change elsewhere over content already shown stays silent.
    enum class Asked { no, yes };
    QCoro::Task<std::optional<ApiException>> load(Asked asked = Asked::yes);
    void apply(Loaded answer, const QString &target);
    // What a load is for, as one text: path, query and sources as sent.
    static QString targetOf(const Config &config);
    // True when the target differs from what is set.
    bool needsLoad(const QString &path, const Query &query) const;
    QString unexpectedMessage() const;
    void showAnswer(const Json &answer);
    // Puts the saved-copy strip under the content's own heading, when it opens with one.
    void placeBanner();
    void showState();
    void reportUnexpected();

    PanelData &m_data;
    Config m_config;
    std::optional<Loaded> m_loaded;
    // The target of the answer the content shows; empty before the first.
    QString m_shownTarget;
    std::optional<ApiException> m_error;
    bool m_loading = true;
    quint64 m_request = 0;

    QStackedLayout *m_stack;
    BusyIndicator *m_progress;
    ErrorState *m_errorState = nullptr;
    QWidget *m_page;
    QVBoxLayout *m_pageLayout;
    OfflineCopyBanner *m_banner;
    QWidget *m_content = nullptr;
    // The data the content was last built from, when it has no update.
    std::optional<Json> m_shownData;
};
