#pragma once

#include <optional>

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class ElidedLabel;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

// The frame of a page opened on top of another: a white bar with a back button,
// the title (and an optional subtitle) and the page's actions, a divider, and the
// body below, filling the rest. The page owns the body and the actions.
class SubPage : public QWidget {
    Q_OBJECT
public:
    static constexpr char16_t backLabel[] = u"رجوع";

    struct Config {
        QString title;
        QString subtitle;          // empty: no subtitle line
        QWidget *body = nullptr;   // may be set later
        QList<QWidget *> actions;
    };

    explicit SubPage(Config config, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QString title() const;
    QString subtitle() const;
    // Replaces the body; the old one is deleted later (it may be emitting).
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    void addAction(QWidget *action);
    // Replaces the actions: the old ones are deleted later (one may be emitting).
    void setActions(QList<QWidget *> actions);
    QList<QWidget *> actions() const;

    QToolButton *backButton() const { return m_back; }

    // Closes this page on its PageStack with the result, when it can be closed
    // (it is on a stack and not its first page); otherwise nothing happens.
    void closePage(std::optional<QVariant> result = std::nullopt);

private:
    QToolButton *m_back;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    QHBoxLayout *m_bar;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    QList<QPointer<QWidget>> m_actions;
};
