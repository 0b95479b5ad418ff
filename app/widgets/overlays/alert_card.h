#pragma once

#include <functional>

#include <QWidget>

#include "theme/ds/text_style.h"
#include "widgets/overlays/alert_kind.h"

class QPushButton;
class QTextBrowser;
class QTimer;
class QVariantAnimation;

// The card of one alert: accent bar, icon, title, message (plain text at line
// height 1.7, selectable, scrolling beyond 180 pixels; a page of a longer text,
// as every label shows), the buttons, and for the kinds that close by themselves a
// countdown bar along the bottom. The card owns its timer and countdown: both go
// with it, so a replaced alert's timer can never fire.
class AlertCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 440;
    static constexpr int maxMessageHeight = 180;

    struct Fields {
        AlertKind kind{};
        QString title{};                   // shown as given (callers pass the default when none)
        QString message{};
        QString detail{};                  // shown apart under the message as one left-to-right
                                           // run that can be selected (a file's path); empty: none
        QString actionLabel{};             // empty: no second button
        std::function<void()> onAction{};  // runs after the alert has closed
        std::function<void()> onClose{};   // closes this alert's route when still active
    };

    explicit AlertCard(Fields fields, QWidget *parent = nullptr);

    AlertKind kind() const { return m_fields.kind; }
    QString title() const { return m_fields.title; }
    QString message() const { return m_fields.message; }
    QString actionLabel() const { return m_fields.actionLabel; }
    const std::function<void()> &onClose() const { return m_fields.onClose; }

    QPushButton *okButton() const { return m_ok; }
    QPushButton *actionButton() const { return m_action; }
    QTextBrowser *messageView() const { return m_message; }
    // ZV.bodyLg in the muted colour, its lines 1.7 times its size apart.
    static TextStyle messageStyle();
    // The detail shown apart under the message; null when there is none.
    QTextBrowser *detailView() const { return m_detail; }

    // Announces the alert to assistive technology and, for the kinds that close by
    // themselves, starts the auto-close timer and the countdown. Once only.
    void start();
    bool autoCloses() const;
    // The countdown bar's value: 1 when started, falling to 0 at closing time.
    qreal remaining() const { return 1 - m_countdown; }
    // The alert went away without its buttons (a newer alert replaced it, its
    // screen was taken away): from now on its buttons and timer do nothing.
    void end();
    QTimer *timer() const { return m_timer; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void close();
    void act();

    Fields m_fields;
    QPushButton *m_ok;
    QPushButton *m_action = nullptr;
    QTextBrowser *m_message;
    QTextBrowser *m_detail = nullptr;
    QTimer *m_timer = nullptr;
    QVariantAnimation *m_countdownAnimation = nullptr;
    qreal m_countdown = 0;
    bool m_started = false;
    bool m_closed = false;   // buttons and timer act once: the card stays during its exit
};
