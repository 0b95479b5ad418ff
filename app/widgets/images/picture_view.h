#pragma once

#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;

// A picture the user can look into: it opens fitted to the view (never
// enlarged past its own size), the wheel zooms about the pointer from fitted up
// to maxZoom times that, a drag pans, and a double click fits it again. The
// picture is drawn smoothly scaled. Laid out left to right, like the picture.
class PictureView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double maxZoom = 8;

    explicit PictureView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    bool hasImage() const;
    QSize imageSize() const { return m_size; }
    // The scale of the picture on screen relative to the fitted one: 1 when
    // fitted, up to maxZoom.
    double zoom() const { return m_zoom; }
    // The scale of the picture's pixels on screen.
    double scale() const;
    // Back to the fitted picture.
    void fit();
    // Zooms by `factor` keeping the scene point under `viewPoint` in place,
    // within 1 and maxZoom.
    void zoomBy(double factor, QPoint viewPoint);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double fittedScale() const;
    void applyScale();

    QGraphicsPixmapItem *m_item = nullptr;
    QSize m_size;
    double m_zoom = 1;
};
