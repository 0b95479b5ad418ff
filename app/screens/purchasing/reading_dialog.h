#pragma once

#include <optional>

#include <QList>
#include <QPointer>
#include <QWidget>

class ElidedLabel;
class OverlayRoute;
class QProgressBar;

namespace purchasing {

// The progress of one invoice reading, on the window's overlay layer: title,
// the current step (two lines at most), a bar (moving without a value when the
// step has no fraction) and a note. Neither Escape nor a tap beside it closes
// it: the reading closes it through closeDialog() when it ends.
class ReadingDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 460;
    static constexpr char16_t title[] = u"جارٍ قراءة الفاتورة";
    static constexpr char16_t note[] =
        u"قراءة الصور الممسوحة قد تستغرق دقيقة، وتحتاج اتصالاً بالإنترنت عند أول استخدام.";

    explicit ReadingDialog(QWidget *parent = nullptr);

    // Opens a dialog over the context's window; null when there is no window.
    static ReadingDialog *open(QWidget *context, const QString &label);
    // The dialogs open in the context's window, bottom to top.
    static QList<ReadingDialog *> openIn(QWidget *context);

    void setProgress(const QString &label, std::optional<double> fraction);
    QString label() const;
    std::optional<double> fraction() const { return m_fraction; }
    QProgressBar *bar() const { return m_bar; }

    // Closes the route it is shown on; later calls do nothing.
    void closeDialog();
    bool isClosed() const { return m_closed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_label;
    QProgressBar *m_bar;
    std::optional<double> m_fraction;
    bool m_closed = false;
};

} // namespace purchasing
