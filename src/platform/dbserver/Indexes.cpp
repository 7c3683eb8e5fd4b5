// CREATE INDEX, DROP INDEX and the report sp_helpindex gives. An index is a SQLite index named
// after the table's id and the index's indid (index names are unique per table
// only); its sysindexes and sysindexkeys rows are kept in the catalogue. The
// indexes of PRIMARY KEY and UNIQUE constraints are listed with them but go
// only with their constraint. Statistics (CREATE and DROP STATISTICS,
// sp_helpstats) are catalogue rows alone: SQLite plans without them.

#include "platform/dbserver/Constraints.h"
#include "platform/dbserver/Databases.h"
#include "platform/dbserver/Indexes.h"
#include "platform/dbserver/Parser.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

namespace dbserver {

namespace {

// Text, ntext and image columns are refused as index or statistics keys, and sp_createstats passes
// over them. The test is an exact match on the type's name.
bool isLargeType(const SqlType& t)
{
    return t.name == u"text" || t.name == u"ntext" || t.name == u"image";
}

// What sp_helpindex says of an index, from its status bits.
QString description(int status)
{
    // The entry starts with clustered or nonclustered, then adds each set flag in a fixed order.
    // For example, kIndexClustered | kIndexUnique | kIndexPrimaryKey gives "clustered, unique,
    // primary key located on PRIMARY".
    QStringList parts;
    parts << ((status & kIndexClustered) ? QStringLiteral("clustered") : QStringLiteral("nonclustered"));
    if (status & kIndexIgnoreDupKey)
        parts << QStringLiteral("ignore duplicate keys");
    if (status & kIndexUnique)
        parts << QStringLiteral("unique");
    if (status & kIndexPrimaryKey)
        parts << QStringLiteral("primary key");
    if (status & kIndexUniqueKey)
        parts << QStringLiteral("unique key");
    if (status & kIndexNoRecompute)
        parts << QStringLiteral("stats no recompute");
    // Every index is reported as located on PRIMARY, whatever its status.
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" located on PRIMARY");
}

} // namespace

// The catalogue and the table a CREATE INDEX, DROP INDEX or SET IDENTITY_INSERT names; 1088 when
// there is none, or when the user may not change it.
EngineSession::NamedObject EngineSession::namedObject(const MultiName& n, int line)
{
    // A four-part name (server first) is refused before any catalogue is looked up.
    if (n.parts.size() > 3)
        throw err::unsupported(line, QStringLiteral("linked servers"));
    NamedObject out;
    // A temp object is tried first. When one is found, its catalogue is the temp catalogue for
    // that name, not the current or named database.
    const std::optional<ObjectRow> temp = tempObject(n, line);
    out.temp = temp.has_value();
    // The catalogue is chosen in this order: temp, then the current database when no database part
    // is given, then the named database. The lookup of a named database can itself throw.
    out.cat = temp                 ? &tempCatalogFor(n.last(), line)
              : n.part(2).isEmpty() ? &catalog()
                                    : &catalog(n.part(2), line);
    // Outside temp, the object is sought by owner part (possibly empty) and name, with the
    // session's uid in that catalogue. When nothing is found, obj stays empty and the caller
    // chooses the error.
    out.obj = temp ? temp : out.cat->findObject(n.part(1), n.last(), uidIn(*out.cat));
    return out;
}

std::pair<Catalog*, ObjectRow> EngineSession::alterableTable(const MultiName& n, int line)
{
    // Only user tables (xtype "U") pass. A missing name, a view or other object, or another user's
    // table when the caller is neither in db_owner nor in ddl_admin all throw the same
    // object-not-found error. Temp tables skip the ownership test.
    const NamedObject t = namedObject(n, line);
    Catalog& cat = *t.cat;
    if (!t.obj || t.obj->xtype != u"U"
        || (!t.temp && t.obj->uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole})))
        throw err::objectNotFound(line, n.last());
    return {&cat, *t.obj};
}

void EngineSession::executeCreateIndex(const CreateIndexStatement& s)
{
    // Named, not bound: lambdas below capture them.
    const std::pair<Catalog*, ObjectRow> target = alterableTable(s.table, s.line);
    Catalog* const cat = target.first;
    const ObjectRow& table = target.second;
    // The word used in the duplicate-column message below.
    const QString kind = s.statistics ? QStringLiteral("statistics") : QStringLiteral("index");
    // IGNORE_DUP_KEY is accepted only together with UNIQUE.
    if (s.ignoreDupKey && !s.unique)
        throw SqlError(1916, 16, s.line,
                       QStringLiteral("CREATE INDEX options NONUNIQUE and IGNORE_DUP_KEY are mutually exclusive."), false,
                       1);
    // The fill factor must lie in 0..100. A value such as 150 is reported as a syntax error near
    // "150".
    if (s.fillFactor < 0 || s.fillFactor > 100)
        throw err::syntaxNear(s.line, QString::number(s.fillFactor));
    // An index name may have at most 128 characters. The message quotes the first 128.
    if (s.name.size() > 128)
        throw SqlError(103, 15, s.line,
                       QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.")
                           .arg(s.name.left(128)),
                       true, 1);
    // These rows include statistics and constraint indexes as well, as the checks below show. A
    // name is therefore matched with compareText against all of them.
    const std::vector<Catalog::Index> existing = cat->indexes(table.id);
    const auto same = std::find_if(existing.begin(), existing.end(),
                                   [&](const Catalog::Index& ix) { return compareText(ix.name, s.name) == 0; });
    // Reusing a name without DROP_EXISTING is error 1913.
    if (same != existing.end() && !s.dropExisting)
        throw SqlError(1913, 16, s.line,
                       QStringLiteral("There is already an index on table '%1' named '%2'.").arg(table.name, s.name),
                       false, 1);
    // DROP_EXISTING needs a real index of that name. A missing name, or a name that belongs to
    // statistics, gives 7999.
    if ((same == existing.end() || (same->status & kIndexStatistics)) && s.dropExisting)
        throw SqlError(7999, 16, s.line,
                       QStringLiteral("Could not find any index named '%1' for table '%2'.").arg(s.name, table.name),
                       false, 1);
    // The index of a PRIMARY KEY or UNIQUE constraint (nonzero keyId) cannot be replaced this way.
    if (same != existing.end() && same->keyId != 0)
        throw err::unsupported(s.line, QStringLiteral("DROP_EXISTING on the index of a constraint"));
    const bool clustered = s.clustered.value_or(false);
    // Indid 1 is taken as the clustered index. Rebuilding indid 1 itself with DROP_EXISTING
    // passes; any other existing indid 1 gives 1902. For example, a clustered primary key at indid
    // 1 blocks CREATE CLUSTERED INDEX ix2.
    if (clustered)
        for (const Catalog::Index& ix : existing)
            if (ix.indid == 1 && (same == existing.end() || same->indid != 1))
                throw SqlError(1902, 16, s.line,
                               QStringLiteral("Cannot create more than one clustered index on table '%1'. Drop the "
                                              "existing clustered index '%2' before creating another.")
                                   .arg(table.name, ix.name),
                               false, 3);
    // An index or statistics may have at most 16 key columns.
    if (s.keys.size() > 16)
        throw SqlError(1904, 16, s.line,
                       QStringLiteral("Cannot specify more than 16 column names for index or statistics key list. "
                                      "%1 specified.")
                           .arg(s.keys.size()),
                       false, 1);
    const std::vector<ColumnRow> columns = cat->columns(table.id);
    Catalog::Index ix;
    ix.name = s.name;
    // The status bits come straight from the options. For example, CREATE UNIQUE CLUSTERED INDEX
    // sets kIndexUnique | kIndexClustered, and CREATE STATISTICS adds kIndexCreatedStatistics.
    ix.status = (s.unique ? kIndexUnique : 0) | (clustered ? kIndexClustered : 0) | (s.noRecompute ? kIndexNoRecompute : 0)
                | (s.ignoreDupKey ? kIndexIgnoreDupKey : 0) | (s.statistics ? kIndexCreatedStatistics : 0);
    ix.fillFactor = s.fillFactor;
    // Keys are resolved in their written order. colids and descending are filled in step, so entry
    // i of each describes the same key.
    for (const CreateIndexStatement::Key& k : s.keys) {
        const auto c = std::find_if(columns.begin(), columns.end(),
                                    [&](const ColumnRow& r) { return compareText(r.name, k.column) == 0; });
        if (c == columns.end())
            throw SqlError(1911, 16, s.line,
                           QStringLiteral("Column name '%1' does not exist in the target table.").arg(k.column), false,
                           1);
        // Duplicates are found by colid, so two spellings of one column that compareText treats as
        // equal are caught too.
        if (std::find(ix.colids.begin(), ix.colids.end(), c->colid) != ix.colids.end())
            throw SqlError(1909, 16, s.line,
                           QStringLiteral("Cannot use duplicate column names in %1. Column name '%2' listed more "
                                          "than once.")
                               .arg(kind, c->name),
                           false, 1);
        if (isLargeType(c->type))
            throw SqlError(1919, 16, s.line,
                           QStringLiteral("Column '%1' in table '%2' is of a type that is invalid for use as a key "
                                          "column in %3.")
                               .arg(c->name, table.name,
                                    s.statistics ? QStringLiteral("statistics") : QStringLiteral("an index")),
                           false, 1);
        ix.colids.push_back(c->colid);
        ix.descending.push_back(k.descending);
    }
    // A computed key: the session must read its expression as every writer of the table will.
    bool computed = false;
    // Any key naming a computed column (one with nonempty computed text) makes the session
    // settings be checked once, before any change is made.
    for (const CreateIndexStatement::Key& k : s.keys)
        for (const ColumnRow& c : columns)
            computed = computed || (compareText(c.name, k.column) == 0 && !c.computed.isEmpty());
    if (computed)
        checkIndexSettings(QStringLiteral("CREATE INDEX"), s.line);
    // Each computed column that is a key must also pass checkIndexable against the table's
    // columns.
    for (const ColumnRow& c : columns)
        if (!c.computed.isEmpty() && std::find(ix.colids.begin(), ix.colids.end(), c.colid) != ix.colids.end())
            checkIndexable(*cat, columns, c, s.line);
    // This maps each computed key's colid to its expression. It is worked out before any change,
    // so the build and the duplicate query below read the same expressions.
    const std::map<int, QString> keys = computedKeys(*cat, table.id, ix.colids);
    // Dropping the old index, adding the catalogue row and building the SQLite index all run
    // inside one atomically call.
    atomically([&] {
        // With DROP_EXISTING, the old SQLite index and its catalogue row go first, before
        // freeIndid picks the new indid.
        if (same != existing.end()) {
            m_db.exec(QStringLiteral("DROP INDEX %1.\"%2\"")
                          .arg(sqlId(cat->schema()), cat->indexName(table.id, same->indid)));
            cat->removeIndex(table.id, same->indid);
        }
        // The clustered flag is passed to freeIndid. The clustered checks above and below treat
        // indid 1 as the clustered index.
        ix.indid = cat->freeIndid(table.id, clustered);
        cat->addIndex(table.id, ix);
        // Statistics stop here: they have a catalogue row and no SQLite index.
        if (s.statistics)
            return;
        try {
            cat->buildIndex(table.id, ix, keys);
        } catch (const sqlite::Error& e) {
            // Only a SQLite constraint failure, that is a repeated key in a unique build, is
            // turned into 1505. Every other SQLite error is rethrown unchanged.
            if (!e.isConstraint())
                throw;
            // A unique index over rows that repeat a key: the first key column of one of them.
            QStringList values;
            // Each key becomes an SQL expression: a computed key as its parenthesised expression,
            // a plain key as the quoted column "c<colid>". For example, colids {2,5}, with 5
            // computed as a+b, give "c2" and (a+b).
            for (int colid : ix.colids) {
                const auto computedKey = keys.find(colid);
                values << (computedKey != keys.end() ? u'(' + computedKey->second + u')' : QStringLiteral("\"c%1\"").arg(colid));
            }
            // Grouping by all key expressions finds one key tuple that repeats, but only the first
            // key's value is selected. For example, keys (a,b) with two rows (1,'x') yield 1.
            const QVariant first = m_db.scalar(QStringLiteral("SELECT %1 FROM %2 GROUP BY %3 HAVING count(*) > 1 LIMIT 1")
                                                   .arg(values.front(), cat->userTable(table.id), values.join(u',')));
            const auto c = std::find_if(columns.begin(), columns.end(),
                                        [&](const ColumnRow& r) { return r.colid == ix.colids.front(); });
            // The value is shown in client form, by the first key column's type. A NULL key, or no
            // row at all, shows as NULL.
            const QVariant shown = first.isNull() ? QVariant() : clientValue(first, c->type);
            throw SqlError(1505, 16, s.line,
                           QStringLiteral("CREATE UNIQUE INDEX terminated because a duplicate key was found for index "
                                          "ID %1. Most significant primary key is '%2'.")
                               .arg(ix.indid)
                               .arg(shown.isNull() ? QStringLiteral("NULL") : shown.toString()),
                           false, 1);
        }
        // Creating a clustered index, or replacing the one at indid 1, rebuilds the plain
        // nonclustered indexes through rekeyIndexes.
        if (clustered || (same != existing.end() && same->indid == 1))
            rekeyIndexes(*this, *cat, table.id);
    });
}

// The SQLite index of every index that is neither unique, clustered nor statistics is dropped and
// built again from its unchanged catalogue row. Its computed key expressions are looked up afresh.
void rekeyIndexes(EngineSession& session, Catalog& cat, qint64 tableId)
{
    for (const Catalog::Index& ix : cat.indexes(tableId)) {
        if (ix.status & (kIndexUnique | kIndexClustered | kIndexStatistics))
            continue;
        session.db().exec(
            QStringLiteral("DROP INDEX %1.\"%2\"").arg(sqlId(cat.schema()), cat.indexName(tableId, ix.indid)));
        cat.buildIndex(tableId, ix, session.computedKeys(cat, tableId, ix.colids));
    }
}

void EngineSession::executeDropIndex(const DropIndexStatement& s)
{
    // Each name goes through its own atomically call. An error on one name leaves the loop, after
    // the earlier names have already been handled.
    for (const MultiName& n : s.indexes) {
        // A bare index name without its table is error 159.
        if (n.parts.size() < 2)
            throw SqlError(159, 15, s.line,
                           s.statistics ? QStringLiteral("Must specify the table name and statistics name for the DROP "
                                                         "STATISTICS statement.")
                                        : QStringLiteral("Must specify the table name and index name for the DROP INDEX "
                                                         "statement."),
                           true, 1);
        // The table is the name minus its last part. The display form is table.index, for example
        // "t.ix" for db.dbo.t.ix.
        MultiName tableName = n;
        tableName.parts.removeLast();
        const QString display = tableName.last() + u'.' + n.last();
        atomically([&] {
            std::pair<Catalog*, ObjectRow> found;
            // Only object-not-found (1088) is swallowed here. A missing or inaccessible table then
            // leaves cat null and is reported below as a missing index (3701).
            try {
                found = alterableTable(tableName, s.line);
            } catch (const SqlError& e) {
                if (e.number() != 1088)
                    throw;
            }
            Catalog* cat = found.first;
            // With no catalogue there is nothing to search, so ix starts at the end.
            std::vector<Catalog::Index> indexes = cat ? cat->indexes(found.second.id) : std::vector<Catalog::Index>();
            auto ix = std::find_if(indexes.begin(), indexes.end(),
                                   [&](const Catalog::Index& i) { return compareText(i.name, n.last()) == 0; });
            const bool statistics = ix != indexes.end() && (ix->status & kIndexStatistics);
            // DROP STATISTICS naming a real index is error 3739.
            if (s.statistics && ix != indexes.end() && !statistics)
                throw SqlError(3739, 11, s.line,
                               QStringLiteral("Cannot DROP the index '%1' because it is not a statistics collection.")
                                   .arg(display),
                               false, 1);
            // DROP INDEX naming statistics is treated as if the name did not exist.
            if (!s.statistics && statistics)
                ix = indexes.end();
            if (ix == indexes.end())
                throw SqlError(3701, 11, s.line,
                               QStringLiteral("Cannot drop the %1 '%2', because it does not exist in the system "
                                              "catalog.")
                                   .arg(s.statistics ? QStringLiteral("statistics") : QStringLiteral("index"), display),
                               false, 7);
            // Dropping statistics only removes the catalogue row, since no SQLite index was ever
            // built for it.
            if (statistics) {
                cat->removeIndex(found.second.id, ix->indid);
                return;
            }
            // The index of a constraint goes only with its constraint. The message says PRIMARY
            // KEY when that bit is set, and UNIQUE KEY otherwise.
            if (ix->keyId != 0)
                throw SqlError(3723, 16, s.line,
                               QStringLiteral("An explicit DROP INDEX is not allowed on index '%1'. It is being used "
                                              "for %2 constraint enforcement.")
                                   .arg(display, (ix->status & kIndexPrimaryKey) ? QStringLiteral("PRIMARY KEY")
                                                                                 : QStringLiteral("UNIQUE KEY")),
                               false, 4);
            m_db.exec(QStringLiteral("DROP INDEX %1.\"%2\"")
                          .arg(sqlId(cat->schema()), cat->indexName(found.second.id, ix->indid)));
            cat->removeIndex(found.second.id, ix->indid);
            // ix points into a local copy of the rows, so its indid can still be read after
            // removeIndex. Dropping the clustered index rebuilds the others.
            if (ix->indid == 1)
                rekeyIndexes(*this, *cat, found.second.id);
        });
    }
}

// The indexes of a table or view, as sp_helpindex and sp_help show them.
void EngineSession::indexReport(Catalog& cat, const ObjectRow& obj, int line, dbclient::BatchResult& out)
{
    const std::vector<ColumnRow> columns = cat.columns(obj.id);
    std::vector<QVariantList> data;
    // Statistics rows are left out of this report.
    for (const Catalog::Index& ix : cat.indexes(obj.id)) {
        if (ix.status & kIndexStatistics)
            continue;
        QStringList keys;
        // Keys follow index order, and descending keys get "(-)". For example, a ASC, b DESC gives
        // "a, b(-)". A colid with no matching column adds nothing.
        for (std::size_t i = 0; i < ix.colids.size(); ++i) {
            for (const ColumnRow& c : columns)
                if (c.colid == ix.colids[i])
                    keys << c.name + (ix.descending[i] ? QStringLiteral("(-)") : QString());
        }
        data.push_back({ix.name, description(ix.status), keys.join(QStringLiteral(", "))});
    }
    // With no index, only informational message 15472 (severity 10) is sent, and no result set.
    if (data.empty()) {
        message(out, SqlError(15472, 10, line, QStringLiteral("The object does not have any indexes."), false, 1));
        return;
    }
    // Rows are sorted by index name with compareText.
    std::sort(data.begin(), data.end(),
              [](const QVariantList& a, const QVariantList& b) { return compareText(a[0].toString(), b[0].toString()) < 0; });
    rows(out,
         {{QStringLiteral("index_name"), QStringLiteral("nvarchar")},
          {QStringLiteral("index_description"), QStringLiteral("varchar")},
          {QStringLiteral("index_keys"), QStringLiteral("nvarchar")}},
         std::move(data));
}

// sp_helpstats table [, 'ALL']: the table's statistics (with 'ALL', its indexes too) and their columns.
void EngineSession::spHelpstats(const ExecStatement& s, dbclient::BatchResult& out)
{
    QString given;
    const ObjectRow obj = helpObject(s, given);
    const QVariant which = procArgument(s, 1, "@results");
    // Only "ALL", compared with compareText, lists every row. NULL or any other value lists
    // statistics alone.
    const bool all = !which.isNull() && compareText(which.toString(), QStringLiteral("ALL")) == 0;
    Catalog& cat = catalog();
    const std::vector<ColumnRow> columns = cat.columns(obj.id);
    std::vector<QVariantList> data;
    for (const Catalog::Index& ix : cat.indexes(obj.id)) {
        // With ALL, constraint indexes are listed as well, since every row of the table is taken.
        if (!all && !(ix.status & kIndexStatistics))
            continue;
        QStringList keys;
        for (int colid : ix.colids)
            for (const ColumnRow& c : columns)
                if (c.colid == colid)
                    keys << c.name;
        data.push_back({ix.name, keys.join(QStringLiteral(", "))});
    }
    // Nothing to list gives informational message 15574 and no result set.
    if (data.empty()) {
        message(out, SqlError(15574, 10, s.line, QStringLiteral("This object does not have any statistics."), false, 1));
        return;
    }
    std::sort(data.begin(), data.end(),
              [](const QVariantList& a, const QVariantList& b) { return compareText(a[0].toString(), b[0].toString()) < 0; });
    rows(out,
         {{QStringLiteral("statistics_name"), QStringLiteral("nvarchar")},
          {QStringLiteral("statistics_keys"), QStringLiteral("nvarchar")}},
         std::move(data));
}

// sp_createstats ['indexonly'] [, 'fullscan'] [, 'norecompute']: statistics on one column, named after
// it, for each column of each user table that leads no index or statistics yet; with 'indexonly', for
// the columns of indexes only.
void EngineSession::spCreatestats(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    // Only dbo, or a member of db_owner, may run this.
    if (uidIn(cat) != kUidDbo && !hasRole(cat, {kUidDbOwnerRole}))
        throw SqlError(15247, 16, s.line, QStringLiteral("User does not have permission to perform this action."),
                       false, 1);
    // An argument counts only when it is given, by position or by name, and equals the word after
    // trimming, under compareText.
    auto given = [&](int position, const char* name, const QString& word) {
        const QVariant v = procArgument(s, position, name);
        return !v.isNull() && compareText(v.toString().trimmed(), word) == 0;
    };
    const bool indexOnly = given(0, "@indexonly", QStringLiteral("indexonly"));
    const bool noRecompute = given(2, "@norecompute", QStringLiteral("norecompute"));
    std::vector<ObjectRow> tables;
    {
        // Tables are taken in name order. An id that objectById cannot resolve is skipped.
        sqlite::Statement st(m_db, QStringLiteral("SELECT id FROM %1 WHERE xtype = 'U' ORDER BY name")
                                       .arg(cat.table(QStringLiteral("sysobjects"))));
        while (st.step())
            if (const std::optional<ObjectRow> o = cat.objectById(st.int64(0)))
                tables.push_back(*o);
    }
    int made = 0;
    std::vector<SqlError> said;
    atomically([&] {
        for (const ObjectRow& table : tables) {
            QStringList names;
            for (const ColumnRow& c : cat.columns(table.id)) {
                // The rows are read again for each column, so statistics just made for an earlier
                // column of the same table are seen.
                const std::vector<Catalog::Index> indexes = cat.indexes(table.id);
                const bool leads = std::any_of(indexes.begin(), indexes.end(), [&](const Catalog::Index& ix) {
                    // A column "leads" when it is the first key of any index or statistics, or
                    // when one of them already bears the column's name. The second test keeps new
                    // names from clashing.
                    return ix.colids.front() == c.colid || compareText(ix.name, c.name) == 0;
                });
                // indexed means the column appears in any key position of a real index, not of
                // statistics.
                const bool indexed = std::any_of(indexes.begin(), indexes.end(), [&](const Catalog::Index& ix) {
                    return !(ix.status & kIndexStatistics)
                           && std::find(ix.colids.begin(), ix.colids.end(), c.colid) != ix.colids.end();
                });
                // Skipped: leading columns; with indexonly, columns outside any index; computed,
                // large and timestamp columns; and every column of a table that already has 249 or
                // more rows.
                if (leads || (indexOnly && !indexed) || !c.computed.isEmpty() || isLargeType(c.type)
                    || c.type.name == u"timestamp" || indexes.size() >= 249)
                    continue;
                // Each new statistics covers one ascending column and is named after it.
                Catalog::Index ix;
                ix.name = c.name;
                ix.status = kIndexCreatedStatistics | (noRecompute ? kIndexNoRecompute : 0);
                ix.colids = {c.colid};
                ix.descending = {false};
                ix.indid = cat.freeIndid(table.id, false);
                cat.addIndex(table.id, ix);
                names << c.name;
            }
            if (names.isEmpty())
                continue;
            // Messages are collected and only sent once atomically has returned. If anything
            // throws inside, none of them is sent.
            said.emplace_back(0, 0, s.line,
                              QStringLiteral("Table '%1.%2.%3': Creating statistics for the following columns:")
                                  .arg(cat.name(), cat.userByUid(table.uid)->name, table.name));
            for (const QString& n : names)
                said.emplace_back(0, 0, s.line, QStringLiteral("     ") + n);
            made += static_cast<int>(names.size());
        }
    });
    for (const SqlError& m : said)
        message(out, m);
    // The count covers all tables. For example, 3 new statistics on one table and 2 on another
    // give 5.
    message(out, SqlError(0, 0, s.line, QStringLiteral("Statistics have been created for the %1 indicated columns.").arg(made)));
}

// sp_autostats table [, 'ON' | 'OFF' [, index]]: turns the recomputing of a table's statistics (all, or
// those of one index or statistics) on or off, kept as STATISTICS_NORECOMPUTE is; without a setting,
// lists them.
void EngineSession::spAutostats(const ExecStatement& s, dbclient::BatchResult& out)
{
    Catalog& cat = catalog();
    const QVariant tableArg = procArgument(s, 0, "@tblname");
    const QString tableName = tableArg.isNull() ? QString() : tableArg.toString().trimmed();
    const std::optional<ObjectRow> table = userTableArgument(cat, tableName, s.line);
    const QVariant flag = procArgument(s, 1, "@flagc");
    const QVariant indexArg = procArgument(s, 2, "@indname");
    const SqlError invalid(15600, 15, s.line,
                           QStringLiteral("An invalid parameter or option was specified for procedure 'sp_autostats'."),
                           false, 1);
    // Every row is chosen, constraint indexes and statistics included, unless @indname narrows it.
    // A name that matches nothing is error 15600.
    std::vector<Catalog::Index> chosen;
    for (const Catalog::Index& ix : cat.indexes(table->id))
        if (indexArg.isNull() || compareText(ix.name, indexArg.toString()) == 0)
            chosen.push_back(ix);
    if (!indexArg.isNull() && chosen.empty())
        throw invalid;
    if (flag.isNull()) {
        // A setting reads OFF only when a database option of that name exists and its bit in
        // status2 is clear. Otherwise it reads ON.
        const qint64 status2 =
            m_db.scalar(QStringLiteral("SELECT status2 FROM main.sysdatabases WHERE name = ?"), cat.name()).toLongLong();
        auto setting = [&](const char* option) {
            for (const DatabaseOption& o : databaseOptions())
                if (qstrcmp(o.name, option) == 0 && (status2 & o.bit) == 0)
                    return QStringLiteral("OFF");
            return QStringLiteral("ON");
        };
        // The header is sent as six informational lines, two of them blank.
        for (const QString& line : {QStringLiteral("Global statistics settings for [%1]:").arg(cat.name()),
                                    QStringLiteral("  Automatic update statistics: ") + setting("auto update statistics"),
                                    QStringLiteral("  Automatic create statistics: ") + setting("auto create statistics"),
                                    QString(), QStringLiteral("settings for table [%1]").arg(table->name), QString()})
            message(out, SqlError(0, 0, s.line, line));
        std::vector<QVariantList> data;
        // Names are shown in brackets. AUTOSTATS is OFF when kIndexNoRecompute is set, and Last
        // Updated is always NULL.
        for (const Catalog::Index& ix : chosen)
            data.push_back({u'[' + ix.name + u']',
                            (ix.status & kIndexNoRecompute) ? QStringLiteral("OFF") : QStringLiteral("ON"), QVariant()});
        rows(out,
             {{QStringLiteral("Index Name"), QStringLiteral("nvarchar")},
              {QStringLiteral("AUTOSTATS"), QStringLiteral("varchar")},
              {QStringLiteral("Last Updated"), QStringLiteral("datetime")}},
             std::move(data));
        return;
    }
    // The flag is trimmed and upper-cased, so 'on' and ' OFF ' are both accepted.
    const QString value = flag.toString().trimmed().toUpper();
    if (value != u"ON" && value != u"OFF")
        throw invalid;
    // Rights are checked only when a setting changes. Listing needs none beyond resolving the
    // table.
    if (table->uid != uidIn(cat) && !hasRole(cat, {kUidDbOwnerRole, kUidDdlAdminRole}))
        throw SqlError(15247, 16, s.line, QStringLiteral("User does not have permission to perform this action."),
                       false, 1);
    // OFF sets kIndexNoRecompute in each chosen row and ON clears it, directly in the index table.
    // For example, status 0 with OFF becomes kIndexNoRecompute.
    atomically([&] {
        for (const Catalog::Index& ix : chosen)
            m_db.scalar(QStringLiteral("UPDATE %1 SET status = CASE WHEN ? THEN status | ? ELSE status & ~? END "
                                       "WHERE id = ? AND indid = ?")
                            .arg(cat.table(QStringLiteral("tavro_indexes"))),
                        value == u"OFF", qint64(kIndexNoRecompute), qint64(kIndexNoRecompute), table->id,
                        qint64(ix.indid));
    });
    // The count is the number of chosen rows, for example "turned OFF for 3 indices".
    message(out, SqlError(0, 0, s.line,
                          QStringLiteral("Automatic statistics maintenance turned %1 for %2 indices.")
                              .arg(value)
                              .arg(chosen.size())));
}

} // namespace dbserver
