#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class ElidedLabel;
class InfoRow;
class QLabel;
class QLineEdit;
class QPushButton;

// A question with one text field: title, the field's label over it, "إلغاء" and
// a confirm button. It is answered exactly once: with the text, with none when
// cancelled or dismissed, or with none when it goes away unanswered.
// widgets::textPrompt opens it on the overlay layer; tests answer it through
// openIn(window).
class TextPromptDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;

    TextPromptDialog(const QString &title, const QString &label, const QString &initial, const QString &confirmLabel,
                     QWidget *parent = nullptr);
    ~TextPromptDialog() override;

    // Closes the dialog with this answer; later calls do nothing.
    void answer(std::optional<QString> text);
    // Confirms with what the field holds now.
    void confirm();
    bool isAnswered() const { return m_answered; }
    QString title() const;
    QString label() const;

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    static QList<TextPromptDialog *> openIn(QWidget *context);

    QSize sizeHint() const override;

signals:
    void answered(std::optional<QString> text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_title;
    QLabel *m_label;
    QLineEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    bool m_answered = false;
};

// One labelled value of a notice ("كلمة المرور" and the password).
struct NoticeLine {
    QString label;
    QString value;
};

// A message the user only acknowledges: title, message, a detail the user can
// select and copy (one text, or labelled values each on its row), and one
// button. It is no alert: it never closes by itself, and its detail is wiped
// when it closes, so a one-time secret shown in it stays nowhere in the widget
// tree. A value's direction is set on its row, so what is copied is the value
// alone, without invisible marks.
class NoticeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;

    NoticeDialog(const QString &title, const QString &message, const QString &detail, const QString &buttonLabel,
                 QWidget *parent = nullptr);
    NoticeDialog(const QString &title, const QString &message, const QList<NoticeLine> &lines,
                 const QString &buttonLabel, QWidget *parent = nullptr);
    ~NoticeDialog() override;

    void close();
    bool isClosed() const { return m_closed; }
    QString title() const;
    QString message() const;
    // The detail as shown; labelled values as "label: value" lines.
    QString detail() const;
    QLabel *detailLabel() const { return m_detail; }
    // The rows of labelled values, in order; none for a one-text detail.
    const QList<InfoRow *> &lines() const { return m_lines; }
    QPushButton *button() const { return m_button; }

    static QList<NoticeDialog *> openIn(QWidget *context);

    QSize sizeHint() const override;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NoticeDialog(const QString &title, const QString &message, const QString &detail,
                 const QList<NoticeLine> &lines, const QString &buttonLabel, QWidget *parent);

    ElidedLabel *m_title;
    QLabel *m_message;
    QLabel *m_detail;
    QList<InfoRow *> m_lines;
    QPushButton *m_button;
    bool m_closed = false;
};

namespace widgets {

struct PromptOptions {
    QString confirmLabel;   // empty: "حفظ"
    bool trimmed = true;   // false: the text exactly as typed
};

// Asks for one text on the window's overlay layer: none when cancelled or
// dismissed, or at once when there is no window to ask in. Never blocks.
QCoro::Task<std::optional<QString>> textPrompt(QWidget *context, QString title, QString label, QString initial = QString(),
                                               PromptOptions options = PromptOptions());

// Shows a notice on the window's overlay layer and completes when it is closed
// (at once when there is no window). Never blocks.
// An empty button label is "تم".
QCoro::Task<> noticeDialog(QWidget *context, QString title, QString message, QString detail,
                           QString buttonLabel = QString());
QCoro::Task<> noticeDialog(QWidget *context, QString title, QString message, QList<NoticeLine> lines,
                           QString buttonLabel = QString());

} // namespace widgets
