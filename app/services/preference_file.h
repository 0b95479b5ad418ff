#pragma once

#include <optional>

#include <QString>

#include "models/json.h"

// The panel's preferences: one JSON object in "preferences.json" in the
// application-support folder, shared by everything in the process that keeps a
// preference (one instance per process, so writers never overwrite each other).
//
// The file is read on first use and kept in memory; every change is written
// through at once, atomically, so a crash leaves the old file or the new one.
// A file that is not a JSON object reads as empty, and the first change
// replaces it; a readable file keeps every other key through a change.
class PreferenceFile {
public:
    explicit PreferenceFile(QString folder);

    static QString fileName() { return QStringLiteral("preferences.json"); }
    QString path() const;

    std::optional<Json> value(const std::string &key);
    // Both return false when the file could not be written; the change then
    // holds in memory for this process only.
    bool set(const std::string &key, Json value);
    bool remove(const std::string &key);

private:
    void load();
    bool save();

    QString m_folder;
    Json m_values = Json::object();
    bool m_loaded = false;
    bool m_damaged = false;
};
