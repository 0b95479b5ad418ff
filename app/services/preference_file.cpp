/*
 * Reads a JSON object from disk once, answers lookups from the copy in memory and writes that
 * whole copy back on a change. Lookups and changes call load() first, so a save cannot drop keys
 * that were never read. A file that fails to open or parse sets m_damaged, which lasts until a
 * save succeeds.
 */
#include "services/preference_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// Deeper than any preference we write; stops a hostile file from exhausting the stack.
constexpr int maxDepth = 64;

Json parseObject(const QByteArray &bytes)
{
    // A callback that drops a nested part leaves a partial document: any cut
    // counts as damage, never as the file's real contents.
    bool cut = false;
    const auto limit = [&cut](int depth, Json::parse_event_t, Json &) {
        if (depth > maxDepth)
            cut = true;
        return !cut;
    };
    // The final false turns exceptions off: malformed text comes back as a discarded value.
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), limit, false);
    if (cut || parsed.is_discarded() || !parsed.is_object())
        return Json(Json::value_t::discarded);
    return parsed;
}

} // namespace

PreferenceFile::PreferenceFile(QString folder) : m_folder(std::move(folder)) {}

QString PreferenceFile::path() const
{
    return QDir(m_folder).filePath(fileName());
}

void PreferenceFile::load()
{
    if (m_loaded)
        return;
    // Set before the file is touched, so a failed read is not retried.
    m_loaded = true;
    QFile file(path());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_damaged = true;
        return;
    }
    Json parsed = parseObject(file.readAll());
    if (parsed.is_discarded()) {
        m_damaged = true;
        return;
    }
    m_values = std::move(parsed);
}

std::optional<Json> PreferenceFile::value(const std::string &key)
{
    load();
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return *found;
}

bool PreferenceFile::set(const std::string &key, Json value)
{
    load();
    m_values[key] = std::move(value);
    return save();
}

bool PreferenceFile::remove(const std::string &key)
{
    load();
    // A missing key needs no write, unless the load failed: the unreadable file may still hold it,
    // so it is replaced.
    if (m_values.erase(key) == 0 && !m_damaged)
        return true;
    return save();
}

bool PreferenceFile::save()
{
    if (!QDir().mkpath(m_folder))
        return false;
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = m_values.dump(2);
    // A failed write surfaces below: commit() then returns false and keeps the old file.
    file.write(text.data(), qint64(text.size()));
    if (!file.commit())
        return false;
    m_damaged = false;
    return true;
}
