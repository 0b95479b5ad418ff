#pragma once

#include <memory>

#include <QString>

#include "platform/reading_page.h"

namespace platform {

// The web engine's reading page lives in a library of its own beside the
// panel's (web_reading.so): the engine is large, and loading it with the panel
// would hold up every start for a page that only the invoice reader needs. The
// library is loaded on the first call and stays loaded.
//
// Returns a new page, or nothing with the reason in `error` when the library or
// its entry point cannot be loaded.
std::unique_ptr<ReadingPage> createWebEngineReadingPage(QString *error = nullptr);

} // namespace platform
