#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "models/json.h"
#include "screens/analytics/kit/kept_item.h"
#include "services/query_string.h"

class PanelData;
class QVBoxLayout;

namespace analytics {

// A side section of a report that fetches its own JSON straight from the REST
// client of `data` (never cached, so it fails offline): first when it is
// shown, then whenever its path or query (keys, values, their order) changes. A progress ring shows until the first answer, "تعذّر تحميل الرسم"
// after a failure, else what the builder made of the answer: the decoded body
// as the client returns it ("data" is not unwrapped). While a newer fetch runs
// the earlier outcome stays; only the latest fetch's outcome is ever shown.
class JsonFetch : public QWidget, public KeptItem {
    Q_OBJECT
public:
    // Builds the content from an answer; the section takes ownership. May throw:
    // the failure text shows instead.
    using Builder = std::function<QWidget *(const Json &answer)>;
    static constexpr char16_t failedText[] = u"تعذّر تحميل الرسم";
    static constexpr int placeholderHeight = 120;

    JsonFetch(PanelData &data, QString path, Query query, Builder builder, QWidget *parent = nullptr);

    // A new declaration: fetches again only when the key changed; the builder
    // serves the next answer (the content on screen stays as built).
    void setRequest(QString path, Query query, Builder builder);
    const QString &path() const { return m_path; }
    const Query &query() const { return m_query; }
    // The path followed by the query's text form.
    QString key() const { return keyOf(m_path, m_query); }
    static QString keyOf(const QString &path, const Query &query);

    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    // What the builder made of the latest answer; null before the first one.
    QWidget *content() const { return m_content; }

    bool adopt(QWidget *fresh) override;

signals:
    // A fetch ended and what it brought (content or failure) is on screen.
    void settled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startIfDue();
    QCoro::Task<> fetch(quint64 number, QString path, Query query);
    void present(QWidget *widget);
    void showFailure();

    PanelData &m_data;
    QString m_path;
    Query m_query;
    Builder m_builder;
    QString m_fetchedKey;
    bool m_started = false;
    bool m_loading = false;
    bool m_failed = false;
    quint64 m_number = 0;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_shown;
    QPointer<QWidget> m_content;
};

} // namespace analytics
