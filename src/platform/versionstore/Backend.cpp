#include "platform/versionstore/Backend.h"
#include "platform/versionstore/Connection.h"

namespace versionstore {

std::vector<qint64> Backend::addFiles(qint64 project, const std::vector<NewFile>& files, qint64 user,
                                      const QString& date, const QString& comment)
{
    // Each statement for all files before the next; the version guard of the
    // embedded store wants the items' latest number 0 until their versions are in.
    std::vector<std::vector<QVariant>> sets;
    const auto inserted = [&](const char* sql) {
        std::vector<qint64> ids;
        runMany(sql, sets, [&](Rows& rows) {
            rows.step();
            ids.push_back(rows.int64(0));
        });
        sets.clear();
        return ids;
    };
    for (const auto& [name, bytes] : files)
        sets.push_back(values(project, name, name.toUpper()));
    const std::vector<qint64> ids =
        inserted("INSERT INTO items (parent, name, name_key, type, latest) VALUES (?, ?, ?, 1, 0) RETURNING id");
    for (const auto& file : files)
        sets.push_back(values(file.second));
    const std::vector<qint64> contents = inserted("INSERT INTO contents (bytes) VALUES (?) RETURNING id");
    for (std::size_t i = 0; i < files.size(); ++i)
        sets.push_back(values(ids[i], user, date, comment, contents[i]));
    runMany("INSERT INTO versions (item, number, \"user\", date, action, comment, content) "
            "VALUES (?, 1, ?, ?, 'Created', ?, ?)",
            sets);
    sets.clear();
    for (const qint64 id : ids)
        sets.push_back(values(id));
    runMany("UPDATE items SET latest = 1 WHERE id = ?", sets);
    return ids;
}

} // namespace versionstore
