// The catalogue tables made when they are read, from what the engine keeps elsewhere: the files
// and filegroup of a database, its rights as syspermissions groups them, the dependencies of its
// modules, and in master the server's settings, language, messages and name, and the sessions of
// the server folder and their locks.

#include "platform/dbserver/Messages.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/SystemProcedures.h"

namespace dbserver {

namespace {

QString literal(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A query giving `rows` (each the SQL of its values, in the table's column order) under the
// table's column names; no row when `rows` is empty.
QString rowsOf(const SystemTable& t, const std::vector<QStringList>& rows)
{
    QStringList first;
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        first << (rows.empty() ? QStringLiteral("NULL") : rows.front().value(static_cast<qsizetype>(i)))
                     + QStringLiteral(" AS \"") + QLatin1String(t.columns[i].name) + u'"';
    QString sql = QStringLiteral("(SELECT ") + first.join(QStringLiteral(", "));
    if (rows.empty())
        sql += QStringLiteral(" WHERE 0");
    for (std::size_t r = 1; r < rows.size(); ++r)
        sql += QStringLiteral(" UNION ALL SELECT ") + rows[r].join(QStringLiteral(", "));
    return sql + u')';
}

// The SQL of a value made by the engine.
QString sqlValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType: return QStringLiteral("NULL");
    case QMetaType::LongLong:
    case QMetaType::Int: return QString::number(v.toLongLong());
    case QMetaType::QByteArray: return QStringLiteral("X'") + QString::fromLatin1(v.toByteArray().toHex()) + u'\'';
    default: return v.isNull() ? QStringLiteral("NULL") : literal(v.toString());
    }
}

} // namespace

QString EngineSession::systemTableSource(Catalog& cat, const SystemTable& t)
{
    if (!isDerivedTable(t.name))
        return dbserver::systemTableSource(cat, t);
    const QLatin1String name(t.name);
    std::vector<QStringList> rows;
    if (name == QLatin1String("sysfiles")) {
        // The data in the database's SQLite file, the log in its write-ahead file; sizes in pages of 8 KB.
        const QString schema = literal(cat.schema());
        const QString pages = QStringLiteral("(SELECT c.page_count * s.page_size / 8192 FROM pragma_page_count(%1) c, "
                                             "pragma_page_size(%1) s)")
                                  .arg(schema);
        const QString file = QStringLiteral("(SELECT file FROM pragma_database_list WHERE name = %1)").arg(schema);
        rows.push_back({QStringLiteral("1"), QStringLiteral("1"), pages, QStringLiteral("-1"), QStringLiteral("10"),
                        QStringLiteral("1048578"), QStringLiteral("0"), literal(cat.name()), file});
        rows.push_back({QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("-1"),
                        QStringLiteral("10"), QStringLiteral("1048642"), QStringLiteral("0"),
                        literal(cat.name() + QStringLiteral("_log")), file + QStringLiteral(" || '-wal'")});
    } else if (name == QLatin1String("sysfilegroups")) {
        rows.push_back({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("16"), QStringLiteral("'PRIMARY'")});
    } else if (name == QLatin1String("syspermissions")) {
        // sysprotects grouped by object, grantee and grantor: the actions granted (actadd) and denied
        // (actmod) as bits, SELECT 1, UPDATE 2, REFERENCES 4, INSERT 8, DELETE 16, EXECUTE 32.
        const QString bit = QStringLiteral("CASE action WHEN 193 THEN 1 WHEN 197 THEN 2 WHEN 26 THEN 4 WHEN 195 THEN 8 "
                                           "WHEN 196 THEN 16 WHEN 224 THEN 32 ELSE 0 END");
        return QStringLiteral("(SELECT id AS \"id\", uid AS \"grantee\", grantor AS \"grantor\", coalesce(sum(DISTINCT "
                              "CASE WHEN protecttype <> 206 THEN %1 END), 0) AS \"actadd\", coalesce(sum(DISTINCT CASE "
                              "WHEN protecttype = 206 THEN %1 END), 0) AS \"actmod\", NULL AS \"seladd\", NULL AS "
                              "\"selmod\", NULL AS \"updadd\", NULL AS \"updmod\", NULL AS \"refadd\", NULL AS "
                              "\"refmod\" FROM %2 GROUP BY id, uid, grantor)")
            .arg(bit, cat.table(QStringLiteral("sysprotects")));
    } else if (name == QLatin1String("sysdepends")) {
        // What each module reads or writes, one row per column it names (depnumber 0 for the object).
        std::vector<qint64> modules;
        {
            sqlite::Statement st(m_db, QStringLiteral("SELECT id FROM %1 WHERE rtrim(xtype) IN ('P', 'V', 'FN', 'IF', "
                                                      "'TF', 'TR') ORDER BY id")
                                           .arg(cat.table(QStringLiteral("sysobjects"))));
            while (st.step())
                modules.push_back(st.int64(0));
        }
        for (const qint64 id : modules) {
            const std::optional<ObjectRow> module = cat.objectById(id);
            if (!module)
                continue;
            std::vector<ModuleReference> refs;
            try {
                refs = moduleReferences(cat, *module);
            } catch (const SqlError&) {
                continue; // a module whose objects are gone depends on nothing it can name
            }
            const QString number = module->xtype == u"P" ? QStringLiteral("1") : QStringLiteral("0");
            for (const ModuleReference& r : refs) {
                auto row = [&](int colid) {
                    rows.push_back({QString::number(id), QString::number(r.object.id), number, QString::number(colid),
                                    QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                    r.updated ? QStringLiteral("1") : QStringLiteral("0"),
                                    r.selected || !r.columns.isEmpty() ? QStringLiteral("1") : QStringLiteral("0")});
                };
                if (r.columns.isEmpty()) {
                    row(0);
                    continue;
                }
                const std::vector<ColumnRow> cols = cat.columns(r.object.id);
                for (const QString& c : r.columns)
                    for (const ColumnRow& col : cols)
                        if (compareText(col.name, c) == 0)
                            row(col.colid);
            }
        }
    } else if (name == QLatin1String("sysconfigures") || name == QLatin1String("syscurconfigs")) {
        for (const ConfigurationRow& c : configurationRows())
            rows.push_back({QString::number(c.value), QString::number(c.config),
                            literal(QString::fromLatin1(c.comment)), QString::number(c.status)});
    } else if (name == QLatin1String("syslanguages")) {
        // The one language the server works in.
        rows.push_back({QStringLiteral("0"), QStringLiteral("'mdy'"), QStringLiteral("7"), QStringLiteral("0"),
                        QStringLiteral("'us_english'"), QStringLiteral("'English'"),
                        QStringLiteral("'January,February,March,April,May,June,July,August,September,October,"
                                       "November,December'"),
                        QStringLiteral("'Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec'"),
                        QStringLiteral("'Monday,Tuesday,Wednesday,Thursday,Friday,Saturday,Sunday'"),
                        QStringLiteral("1033"), QStringLiteral("1033")});
    } else if (name == QLatin1String("sysservers")) {
        // The local server, as @@SERVERNAME names it.
        const QString server = literal(QStringLiteral("embedded"));
        rows.push_back({QStringLiteral("0"), QStringLiteral("1089"), server, QStringLiteral("'SQL Server'"),
                        QStringLiteral("'SQLOLEDB'"), server, QStringLiteral("NULL"), QStringLiteral("NULL"),
                        QStringLiteral("(SELECT crdate FROM %1 WHERE dbid = 1)").arg(cat.table(QStringLiteral("sysdatabases"))),
                        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("NULL"), QStringLiteral("NULL"),
                        QStringLiteral("0"), QStringLiteral("0"), server,
                        // isremote, rpc, pub, sub, dist, dpub, rpcout, dataaccess, collationcompatible, system,
                        // useremotecollation, lazyschemavalidation, collation
                        QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"),
                        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                        QStringLiteral("NULL")});
    } else if (name == QLatin1String("sysprocesses") || name == QLatin1String("syslockinfo")) {
        for (const QVariantList& values : name == QLatin1String("sysprocesses") ? processRows() : lockInfoRows()) {
            QStringList row;
            for (const QVariant& v : values)
                row << sqlValue(v);
            rows.push_back(row);
        }
    } else if (name == QLatin1String("sysmessages")) {
        // The engine's own messages in us_english (none added by sp_addmessage), as one VALUES list:
        // more rows than SQLite joins with UNION ALL.
        QStringList values;
        for (const EngineMessage& m : engineMessages())
            values << QStringLiteral("(%1, %2, 0, %3, 1033)")
                          .arg(m.number)
                          .arg(m.severity)
                          .arg(literal(QString::fromLatin1(m.description)));
        QStringList columns;
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            columns << QStringLiteral("column%1 AS \"%2\"").arg(i + 1).arg(QLatin1String(t.columns[i].name));
        return QStringLiteral("(SELECT %1 FROM (VALUES %2))").arg(columns.join(QStringLiteral(", ")),
                                                                  values.join(QStringLiteral(", ")));
    }
    return rowsOf(t, rows);
}

} // namespace dbserver
