#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class ElidedLabel;
class QPlainTextEdit;
class QPushButton;

// A prompt for a short text (the reason of a refusal): title, a three-line
// field with a hint, "إلغاء" and the confirm button. Answered exactly once: the
// confirm button gives the field's text, cancelling, dismissing its route or
// going away unanswered give none. reason_dialog::askReason opens it on the
// overlay layer; tests answer it through openIn(window).
class ReasonDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;
    static constexpr char16_t cancelLabel[] = u"إلغاء";

    ReasonDialog(const QString &title, const QString &hint, const QString &confirmLabel, QWidget *parent = nullptr);
    ~ReasonDialog() override;

    // Closes the dialog with this answer; later calls do nothing.
    void answer(std::optional<QString> text);
    bool isAnswered() const { return m_answered; }
    QString title() const;
    QPlainTextEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The unanswered prompts open in the context's window, bottom to top.
    static QList<ReasonDialog *> openIn(QWidget *context);

signals:
    void answered(std::optional<QString> text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_title;
    QPlainTextEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    bool m_answered = false;
};

namespace reason_dialog {

// The trimmed text; none when it is blank, or the prompt was cancelled,
// dismissed or could not be shown. Never blocks.
QCoro::Task<std::optional<QString>> askReason(QWidget *context, QString title, QString hint, QString confirmLabel);

} // namespace reason_dialog
