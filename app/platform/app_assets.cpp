#include "platform/app_assets.h"
#include "platform/app_assets_setup.h"

#include <dlfcn.h>

#include <thread>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QtEndian>

namespace app_assets {

QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

namespace {

QString fontsFolder();

// Reading the system's font configuration (its files and caches) is the
// longest single step before the first frame and needs nothing from Qt's GUI,
// so the host has it done on a thread of its own while it builds its
// QApplication; the bundled faces are read from disk there too. The fontconfig
// library is already in the process (Qt's GUI module depends on it) and builds
// its default configuration once, thread-safely. Looked up by name so that
// nothing here needs fontconfig's headers.
class FontWarmUp {
public:
    FontWarmUp() = default;
    ~FontWarmUp() { wait(); }
    void start()
    {
        if (m_started)
            return;
        m_started = true;
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // No thread to spare: the first use of fonts does it all, as it would anyway.
        }
    }
    // Fontconfig would build a second configuration if Qt asked while the first
    // is still being read, so the first use of fonts waits for it here.
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The contents read ahead for file (once), or nothing when it was not read
    // or was read from another place. Only after wait().
    QByteArray take(const QString &file)
    {
        for (auto &face : m_faces) {
            if (face.file == file)
                return std::exchange(face.data, QByteArray());
        }
        return {};
    }

private:
    struct Face {
        QString file;
        QByteArray data;
    };

    void run()
    {
        using Init = int (*)();
        if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
            init();
        const QString folder = fontsFolder();
        const QString names[] = {QStringLiteral("IBMPlexSansArabic-Regular.ttf"), QStringLiteral("IBMPlexSansArabic-Bold.ttf")};
        for (const QString &name : names) {
            QFile face(folder + name);
            if (face.open(QIODevice::ReadOnly))
                m_faces.push_back({face.fileName(), face.readAll()});
        }
    }

    bool m_started = false;
    std::vector<Face> m_faces;
    std::thread m_thread;
};

FontWarmUp &fontWarmUp()
{
    static FontWarmUp warmUp;
    return warmUp;
}

quint16 read16(const QByteArray &data, qsizetype at)
{
    return at >= 0 && at + 2 <= data.size() ? qFromBigEndian<quint16>(data.constData() + at) : 0;
}

quint32 read32(const QByteArray &data, qsizetype at)
{
    return at >= 0 && at + 4 <= data.size() ? qFromBigEndian<quint32>(data.constData() + at) : 0;
}

constexpr quint32 tag(const char (&name)[5])
{
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 | quint32(quint8(name[2])) << 8
           | quint32(quint8(name[3]));
}

// Within Arabic text the faces swap the Latin digits for look-alike glyphs
// that no character maps to (their "locl" feature of the Arabic script). A PDF
// names each glyph's character through the font's character map, so numbers
// next to Arabic words vanished from the PDF's text: from copying, searching
// and screen readers. The feature is renamed to a tag nobody asks for, in place
// (same length, no offsets move); the ordinary digits stand in, which look the
// same. Anything unexpected in the tables leaves the data as it was.
void keepDigitsMapped(QByteArray &font)
{
    const quint16 tables = read16(font, 4);
    qsizetype gsub = -1;
    for (quint16 i = 0; i < tables; ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (read32(font, record) == tag("GSUB"))
            gsub = read32(font, record + 8);
    }
    if (gsub <= 0 || gsub >= font.size())
        return;
    const qsizetype scripts = gsub + read16(font, gsub + 4);
    const qsizetype features = gsub + read16(font, gsub + 6);
    const quint16 featureCount = read16(font, features);
    const quint16 scriptCount = read16(font, scripts);
    for (quint16 s = 0; s < scriptCount; ++s) {
        const qsizetype record = scripts + 2 + qsizetype(s) * 6;
        if (read32(font, record) != tag("arab"))
            continue;
        const qsizetype script = scripts + read16(font, record + 4);
        const quint16 defaultOffset = read16(font, script);
        if (defaultOffset == 0)
            return;
        const qsizetype langSys = script + defaultOffset;
        const quint16 indexCount = read16(font, langSys + 4);
        for (quint16 k = 0; k < indexCount; ++k) {
            const quint16 feature = read16(font, langSys + 6 + qsizetype(k) * 2);
            const qsizetype featureRecord = features + 2 + qsizetype(feature) * 6;
            if (feature < featureCount && featureRecord + 4 <= font.size() && read32(font, featureRecord) == tag("locl"))
                qToBigEndian<quint32>(tag("lclx"), font.data() + featureRecord);
        }
    }
}

bool registerFace(const QString &file)
{
    QByteArray data = fontWarmUp().take(file);
    if (data.isEmpty()) {
        QFile face(file);
        if (!face.open(QIODevice::ReadOnly))
            return false;
        data = face.readAll();
    }
    keepDigitsMapped(data);
    return QFontDatabase::addApplicationFontFromData(data) >= 0;
}

} // namespace

namespace {

QString assetsFolder()
{
    const QByteArray overridden = qgetenv("KORVANE_ASSETS_DIR");
    if (!overridden.isEmpty())
        return QDir(QString::fromLocal8Bit(overridden)).absolutePath();
    return libraryFolder() + QStringLiteral("/assets");
}

// Computed afresh rather than through root(), whose answer is fixed at its
// first call: the read-ahead must not fix it before the program could set
// the override.
QString fontsFolder() { return assetsFolder() + QStringLiteral("/fonts/"); }

} // namespace

namespace {
struct RootFolder {
    QString path;
    bool fixed = false;
};
RootFolder &rootFolder()
{
    static RootFolder folder;
    return folder;
}
} // namespace

QString root()
{
    RootFolder &folder = rootFolder();
    if (!folder.fixed) {
        folder.path = assetsFolder();
        folder.fixed = true;
    }
    return folder.path;
}

bool useRoot(const QString &folder)
{
    RootFolder &current = rootFolder();
    if (current.fixed)
        return QDir(current.path) == QDir(folder);
    current.path = QDir(folder).absolutePath();
    current.fixed = true;
    return true;
}

QString path(const QString &relative)
{
    return root() + QLatin1Char('/') + relative;
}

void startWarmUp() { fontWarmUp().start(); }

bool registerFonts()
{
    static const bool loaded = [] {
        fontWarmUp().wait();
        const bool regular = registerFace(path(QStringLiteral("fonts/IBMPlexSansArabic-Regular.ttf")));
        const bool bold = registerFace(path(QStringLiteral("fonts/IBMPlexSansArabic-Bold.ttf")));
        return regular && bold;
    }();
    return loaded;
}

bool reloadSystemFonts()
{
    registerFonts();
    // Dropping the application fonts makes Qt read the system's fonts afresh
    // on their next use; the bundled faces are added again at once.
    QFontDatabase::removeAllApplicationFonts();
    const bool regular = registerFace(path(QStringLiteral("fonts/IBMPlexSansArabic-Regular.ttf")));
    const bool bold = registerFace(path(QStringLiteral("fonts/IBMPlexSansArabic-Bold.ttf")));
    return regular && bold;
}

QString fontFamily()
{
    return QStringLiteral("IBM Plex Sans Arabic");
}

} // namespace app_assets
