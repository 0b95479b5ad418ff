#include "platform/web_reading_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "platform/app_assets.h"

using namespace Qt::StringLiterals;

namespace platform {
namespace {

using CreatePage = ReadingPage *(*)();

// Name of the library's one entry point (see web_reading_entry.cpp).
constexpr const char *entryName = "korvane_create_reading_page";

// The engine draws through a GL context shared with the application's, and Qt
// creates that context only when asked before the application object exists.
// The engine is loaded long after that, so the panel's library asks for it as it
// loads, before any main() runs (the engine's own library would do the same).
void shareGlContexts() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }
Q_CONSTRUCTOR_FUNCTION(shareGlContexts)

} // namespace

std::unique_ptr<ReadingPage> createWebEngineReadingPage(QString *error)
{
    // Never unloaded: the engine keeps threads and static state of its own.
    static QLibrary *library = nullptr;
    static CreatePage create = nullptr;
    if (!create) {
        if (!library) {
            library = new QLibrary(QDir(app_assets::libraryFolder()).filePath(u"web_reading.so"_s));
            library->setLoadHints(QLibrary::PreventUnloadHint);
        }
        create = reinterpret_cast<CreatePage>(library->resolve(entryName));
        if (!create) {
            if (error)
                *error = library->errorString();
            return nullptr;
        }
    }
    return std::unique_ptr<ReadingPage>(create());
}

} // namespace platform
