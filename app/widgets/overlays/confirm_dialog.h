#pragma once

#include <QList>
#include <QWidget>

class ElidedLabel;
class QLabel;
class QPushButton;
class QScrollArea;

// The content of a confirmation: title, message, "إلغاء" and the confirm button
// (filled in the error colour when dangerous). It is answered exactly once: by a
// button, by dismissing its route (false), or with false when it goes away
// unanswered. widgets::confirmDialog opens it on the overlay layer.
//
// Tests answer it through openIn(window) or OverlayLayer::routePushed.
class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;
    static constexpr int maxMessageHeight = 360;

    ConfirmDialog(const QString &confirmLabel, const QString &message, const QString &title, bool danger,
                  QWidget *parent = nullptr);
    ~ConfirmDialog() override;

    // Closes the dialog with this answer; later calls do nothing.
    void answer(bool confirmed);
    bool isAnswered() const { return m_answered; }
    bool result() const { return m_result; }
    bool danger() const { return m_danger; }
    QString title() const;
    QString message() const;

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Cancel when the confirm button is the dangerous one, else confirm.
    QWidget *initialFocus() const;
    // The message's scrolling area.
    QScrollArea *messageArea() const { return m_scroll; }

    // The unanswered confirmations open in the context's window, bottom to top.
    static QList<ConfirmDialog *> openIn(QWidget *context);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void answered(bool confirmed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_title;
    QLabel *m_message;
    QScrollArea *m_scroll;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    bool m_danger;
    bool m_answered = false;
    bool m_result = false;
};
