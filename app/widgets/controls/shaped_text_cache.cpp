#include "widgets/controls/shaped_text_cache.h"

#include <atomic>
#include <mutex>

#include <QGuiApplication>

namespace shaped_text {

namespace {

std::atomic<int> generation{0};

} // namespace

int fontGeneration()
{
    static std::once_flag followed;
    std::call_once(followed, [] {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { ++generation; });
    });
    return generation.load(std::memory_order_relaxed);
}

} // namespace shaped_text
