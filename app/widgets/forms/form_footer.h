#pragma once

#include <functional>

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QPushButton;

namespace form_kit {
struct Save;
}

// The foot of a form laid out by hand: its message line over its save button,
// which stands at the start side. The line is plain text in the error role and
// takes no room while empty. While a save runs the button is disabled and a
// click starts nothing.
class FormFooter : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the button and of `slot`, what the row shows of it:
    // the button itself when null, else a widget that holds it (a slot of a
    // fixed width, say).
    explicit FormFooter(QPushButton *button, QWidget *slot = nullptr, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    // The message line's text; empty while none is shown.
    QString message() const;
    void setMessage(const QString &text);
    bool busy() const { return m_busy; }
    void setBusy(bool busy);

    // A click runs `save` on the road of guarded::start with `context` (which
    // must outlive this footer), unless a save runs already.
    void onClick(QWidget *context, std::function<QCoro::Task<>()> save);
    // The save with its busy state and its message line shown here; its own
    // busy and error callbacks are replaced. Nothing is shown once the footer
    // is gone.
    form_kit::Save wired(form_kit::Save save);

private:
    QLabel *m_message;
    QPushButton *m_button;
    bool m_busy = false;
};
