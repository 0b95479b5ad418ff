#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// Renders a widget as a user would see it and, when KORVANE_SCREENSHOTS names a
// folder, keeps the picture there for a person to look at. The image is returned
// either way, so a test can check what it shows.
namespace test_support {

inline QImage screenshot(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    return image;
}

} // namespace test_support
