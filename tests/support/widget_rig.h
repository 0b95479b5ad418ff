#pragma once

#include <memory>

#include <QApplication>
#include <QMainWindow>
#include <QtTest>

#include "await_task.h"
#include "platform/app_assets.h"
#include "theme/ds/app_theme.h"
#include "widgets/overlays/overlay_layer.h"

namespace test_support {

// What every widget test needs of the application, without any service: the
// panel's fonts, its light theme (which also turns it right to left) and
// overlays that open and close at once. The fonts and the theme are set up
// once per process; the direction and the time scale again on every call, so
// a test that changed them for itself gets the panel's back. False when the
// fonts could not be read.
inline bool prepareWidgets()
{
    static const bool fonts = [] {
        const bool registered = app_assets::registerFonts();
        AppTheme::light().apply(*qApp);
        return registered;
    }();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    OverlayLayer::setTimeScale(0);
    return fonts;
}

// A main window of `size` with an empty page in its middle, shown; null when it
// was not exposed in time. Overlays of a widget test open over its page.
inline std::unique_ptr<QMainWindow> shownWindow(QSize size = QSize(900, 640))
{
    auto window = std::make_unique<QMainWindow>();
    window->resize(size);
    window->setCentralWidget(new QWidget);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

} // namespace test_support
