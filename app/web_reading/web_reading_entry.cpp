// The entry point of web_reading.so, the library that holds the web engine's
// reading page; the panel resolves it by name when the first invoice is read.
#include <QtGlobal>

#include "web_reading/web_engine_reading_page.h"

extern "C" Q_DECL_EXPORT platform::ReadingPage *korvane_create_reading_page()
{
    return new platform::WebEngineReadingPage();
}
