#pragma once

class QCoreApplication;

// Qt's own texts (its file and print dialogs, the context menus of fields) in
// Arabic: the qtbase catalogue that ships with Qt, and after it the few texts
// of those dialogs that the catalogue leaves in English (the "Folder" a file
// dialog writes beside each folder).
namespace qt_translations {

// Installs both on the application once; later calls do nothing. False when
// Qt's catalogue could not be read (the dialogs then keep some English).
bool install(QCoreApplication &app);

} // namespace qt_translations
