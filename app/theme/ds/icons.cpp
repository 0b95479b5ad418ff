/*
 * Turns the name of a bundled SVG and a colour into pixmaps. Both icon and pixmap end in render,
 * which asks exists, then QPixmapCache, and only then parses the file. An icon's engine holds just
 * the name and the colour, so pixels are made when a widget paints, at the size and ratio it asks
 * for. The table of known names is a plain static and QPixmapCache belongs to the GUI thread, so
 * call these functions from there.
 */
#include "theme/ds/icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include "platform/app_assets.h"

namespace icons {
namespace {

QString fileOf(const QString &name)
{
    return app_assets::path(QStringLiteral("icons/") + name + QStringLiteral(".svg"));
}

QPixmap render(const QString &name, const QColor &color, const QSize &size, qreal ratio)
{
    if (size.isEmpty() || !exists(name))
        return {};
    // Everything that changes the pixels is in the key. The colour carries its alpha, so the
    // disabled shade has an entry of its own beside the normal one.
    const QString key = QStringLiteral("zvicon:%1:%2:%3x%4@%5")
                            .arg(name, color.name(QColor::HexArgb))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QSvgRenderer renderer(fileOf(name));
    if (!renderer.isValid())
        return {};
    // Allocated in device pixels: 24x24 at ratio 1.5 becomes 36x36. With the ratio set on the
    // pixmap the painter counts in logical units, so the rectangles below use size unscaled.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the tint below keeps whatever alpha it finds, so
    // the ground has to be transparent first.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is cached and returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        // The files are drawn in black: keep their shape, replace the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        Q_UNUSED(state);
        QColor color = m_color;
        // Multiplied, not set: a colour already at half opacity drops to 0.19.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38f);
        return render(m_name, color, size, scale);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new TintedIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("zv-tinted"); }
    bool isNull() override { return !exists(m_name); }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

bool exists(const QString &name)
{
    // Misses are remembered as well, so a missing name warns once, and a file that appears later
    // is not noticed until restart.
    static QHash<QString, bool> known;
    const auto found = known.constFind(name);
    if (found != known.cend())
        return *found;
    // Names come from our own code, but keep them to plain file names anyway,
    // optionally in one of the other styles' folders.
    QStringView file(name);
    for (const QLatin1String style : {QLatin1String("outlined/"), QLatin1String("filled/")})
        if (file.startsWith(style))
            file = file.mid(style.size());
    // Checked on the name without its style folder: "outlined/home" leaves "home" and passes,
    // "outlined/" leaves nothing and fails. The disk is then asked for the full name.
    const bool plain = !file.isEmpty() && !file.contains(QLatin1Char('/')) && !file.contains(QLatin1String(".."));
    const bool present = plain && QFile::exists(fileOf(name));
    if (!present)
        qWarning("icons: no bundled icon named %s", qPrintable(name));
    known.insert(name, present);
    return present;
}

QIcon icon(const QString &name, const QColor &color)
{
    if (!exists(name))
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new TintedIconEngine(name, color));
}

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    return render(name, color, QSize(size, size), devicePixelRatio);
}

} // namespace icons
