/*
 * Shows the panel's right-to-left main window, maximised around a centred title label, and blocks
 * in the event loop until the application quits.
 */
#include "main.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "platform/app_assets.h"

int appMain(const QStringList &arguments)
{
    Q_UNUSED(arguments);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app_assets::registerFonts();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("كورفان — لوحة الإدارة"));
    window.setMinimumSize(1000, 640);
    // The window is this label's parent and deletes it on return.
    auto *label = new QLabel(QStringLiteral("كورفان — لوحة الإدارة"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.showMaximized();
    return QApplication::exec();
}
