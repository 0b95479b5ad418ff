#include "platform/web_reading_module.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "platform/library_entry.h"

using namespace Qt::StringLiterals;

// Qt's own hooks for the application-wide shared GL context (exported by
// Qt GUI, declared only in its private headers).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace platform {
namespace {

using CreatePage = ReadingPage *(*)();

// Name of the library's one entry point (see web_reading_entry.cpp).
constexpr const char *entryName = "korvane_create_reading_page";

// The engine draws through a GL context shared with the application's. Qt
// makes that context while the application object is built, but only when
// asked beforehand, and making it costs a GL start-up at every start (close to
// a second with a software GL). The engine is loaded only for an invoice
// reading, so the shared context is made here, just before, as Qt would have.
void ensureSharedGlContext()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Set even when it could not be created (no GL on this display), as Qt
    // itself does: the engine checks for the context, not for its success.
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

std::unique_ptr<ReadingPage> createWebEngineReadingPage(QString *error)
{
    static CreatePage create = nullptr;
    if (!create) {
        ensureSharedGlContext();
        create = reinterpret_cast<CreatePage>(libraryEntry(u"web_reading.so"_s, entryName, error));
        if (!create)
            return nullptr;
    }
    return std::unique_ptr<ReadingPage>(create());
}

} // namespace platform
