#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace test_support {

// Writes `content` to the file `name` in the folder and gives its path; an
// empty path, with a warning, when it could not be written whole.
inline QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qWarning("cannot write the test file %s", qPrintable(name));
        return {};
    }
    return path;
}

} // namespace test_support
