#pragma once

#include <QWidget>

#include <QCoroTask>

#include "models/json.h"

class ElidedLabel;
class PanelData;
class PictureView;
class QToolButton;
class QVBoxLayout;

namespace analytics {

// The photographed receipt of a cash-book transaction. The image is downloaded
// from the server over `data` when the dialog is built (never from the device's copies, so
// it needs the server), decoded off the GUI thread within maxBytes and
// maxPixels and scaled down to maxSide, and shown in a view that zooms and pans.
// Any failure shows failedText. Closing the dialog early drops whatever arrives.
class ReceiptDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxSize = 720;
    static constexpr qint64 maxBytes = 32ll * 1024 * 1024;
    static constexpr qint64 maxPixels = 64'000'000;
    static constexpr int maxSide = 4096;
    static constexpr int busyHeight = 240;
    static constexpr int failedHeight = 160;
    static constexpr char16_t failedText[] = u"تعذّر تحميل الصورة";

    ReceiptDialog(PanelData &data, qint64 receiptId, const Json &transaction, QWidget *parent = nullptr);
    ~ReceiptDialog() override;

    // Opens a dialog on the context's overlay layer; null when there is no
    // window to show it in.
    static ReceiptDialog *open(QWidget *context, PanelData &data, qint64 receiptId, const Json &transaction);
    static QList<ReceiptDialog *> openIn(QWidget *context);

    // "category · ±amount · date"; the category is "دخل" or "مصروف" by type
    // when it is absent.
    static QString titleFor(const Json &transaction);
    // The server path of a receipt's image.
    static QString imagePath(qint64 receiptId);

    QString title() const;
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    // Null until the picture is shown.
    PictureView *picture() const { return m_picture; }
    QToolButton *closeButton() const { return m_close; }

    void close();
    bool isClosed() const { return m_closed; }

    QSize sizeHint() const override;
    // With the picture the dialog takes its full height, else its content's.
    int heightForWidth(int width) const override;

signals:
    // The download ended and its outcome is on screen.
    void settled();
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void showArea(QWidget *area);
    void showFailure();

    PanelData &m_data;
    qint64 m_receiptId;
    ElidedLabel *m_title;
    QToolButton *m_close;
    QVBoxLayout *m_column;
    QWidget *m_area = nullptr;
    PictureView *m_picture = nullptr;
    bool m_loading = true;
    bool m_failed = false;
    bool m_closed = false;
};

} // namespace analytics
