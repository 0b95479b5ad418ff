#pragma once

#include <QString>

// Where the panel's bundled assets live at run time: the "assets" folder beside
// the app library (the build's data/ folder). KORVANE_ASSETS_DIR overrides it.
namespace app_assets {

// Absolute path of the folder that holds the app library itself.
QString libraryFolder();

// Absolute path of the assets folder, without a trailing slash.
QString root();

// Absolute path of a file below the assets folder, e.g. "fonts/IBMPlexSansArabic-Regular.ttf".
QString path(const QString &relative);

// Starts reading the system's font configuration and the bundled faces on a
// worker thread, for registerFonts() to find ready; registerFonts() waits for
// it. For the host's main, before it builds the QApplication: Qt's own first
// use of fonts does not wait, and would read the configuration a second time
// if it came first. Later calls do nothing.
void startWarmUp();

// Registers the two bundled IBM Plex Sans Arabic faces with Qt once per process
// (the screens and the PDF reports share them). Latin digits keep their own
// glyphs inside Arabic text, so that they stay readable in a PDF's text.
// Returns false when either file is missing or cannot be loaded.
bool registerFonts();

// The family name the bundled faces register under.
QString fontFamily();

} // namespace app_assets
