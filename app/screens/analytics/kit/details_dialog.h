#pragma once

#include <QWidget>

class ElidedLabel;
class OverlayRoute;
class QScrollArea;
class QToolButton;

namespace analytics {

// The reports' details dialog: the title with a close button over a body that
// scrolls vertically, at most maxWidth by maxHeight. It closes exactly once —
// by its button, by its route (Escape, a click outside) or by going away — and
// says so with closed(). kit::showDetails opens it; tests find it with openIn.
class DetailsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 820;
    static constexpr int maxHeight = 640;
    static constexpr int padding = 24;
    static constexpr char16_t closeTip[] = u"إغلاق";

    // Takes ownership of body.
    DetailsDialog(const QString &title, QWidget *body, QWidget *parent = nullptr);
    ~DetailsDialog() override;

    static QList<DetailsDialog *> openIn(QWidget *context);

    void close();
    bool isClosed() const { return m_closed; }
    QString title() const;
    QWidget *body() const { return m_body; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QToolButton *closeButton() const { return m_close; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_title;
    QToolButton *m_close;
    QScrollArea *m_scroll;
    QWidget *m_body;
    bool m_closed = false;
};

} // namespace analytics
