#pragma once

#include <QImage>
#include <QWidget>

#include "models/json.h"

namespace analytics {

// A square thumbnail of a picture sent as base64 text, scaled to cover the
// square (what overflows is cropped) with rounded corners; a grey image icon
// stands in for anything that is not such a picture. Text above maxTextChars
// and pictures above maxPixels (as their header states) are not decoded at all.
// Decoded pictures are kept per blob and size, so a table that is built again
// decodes nothing twice.
class Base64Thumb : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype maxTextChars = 8 * 1024 * 1024;
    static constexpr qint64 maxPixels = 40'000'000;
    static constexpr int cornerRadius = 6;

    Base64Thumb(const Json &blob, int size, QWidget *parent = nullptr);

    int side() const { return m_side; }
    // Null while the placeholder shows.
    const QImage &image() const { return m_image; }
    bool showsImage() const { return !m_image.isNull(); }

    // The picture of a blob decoded to cover a square of `pixels` device
    // pixels; null when the blob is no string, is empty, is not strict base64,
    // is beyond the limits or is not a picture.
    static QImage thumbnail(const Json &blob, int pixels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    QImage m_image;
};

} // namespace analytics
