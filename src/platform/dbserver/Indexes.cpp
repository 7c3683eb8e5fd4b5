// CREATE INDEX, DROP INDEX and sp_helpindex. An index is a SQLite index named
// after the table's id and the index's indid (index names are unique per table
// only); its sysindexes and sysindexkeys rows are kept in the catalogue. The
// indexes of PRIMARY KEY and UNIQUE constraints are listed with them but go
// only with their constraint.

#include "platform/dbserver/Indexes.h"
#include "platform/dbserver/Session.h"
#include "platform/dbserver/Translator.h"

namespace dbserver {

namespace {

bool isLargeType(const SqlType& t)
{
    return t.name == u"text" || t.name == u"ntext" || t.name == u"image";
}

// What sp_helpindex says of an index, from its status bits.
QString description(int status)
{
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
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" located on PRIMARY");
}

} // namespace

// The catalogue and the table a CREATE INDEX, DROP INDEX or SET IDENTITY_INSERT names; 1088 when
// there is none, or when the user may not change it.
EngineSession::NamedObject EngineSession::namedObject(const MultiName& n, int line)
{
    if (n.parts.size() > 3)
        throw err::unsupported(line, QStringLiteral("linked servers"));
    NamedObject out;
    const std::optional<ObjectRow> temp = tempObject(n, line);
    out.temp = temp.has_value();
    out.cat = temp                 ? &tempCatalogFor(n.last(), line)
              : n.part(2).isEmpty() ? &catalog()
                                    : &catalog(n.part(2), line);
    out.obj = temp ? temp : out.cat->findObject(n.part(1), n.last(), uidIn(*out.cat));
    return out;
}

std::pair<Catalog*, ObjectRow> EngineSession::alterableTable(const MultiName& n, int line)
{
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
    if (s.ignoreDupKey)
        throw err::unsupported(s.line, QStringLiteral("IGNORE_DUP_KEY"));
    if (s.fillFactor < 0 || s.fillFactor > 100)
        throw err::syntaxNear(s.line, QString::number(s.fillFactor));
    if (s.name.size() > 128)
        throw SqlError(103, 15, s.line,
                       QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.")
                           .arg(s.name.left(128)),
                       true, 1);
    const std::vector<Catalog::Index> existing = cat->indexes(table.id);
    const auto same = std::find_if(existing.begin(), existing.end(),
                                   [&](const Catalog::Index& ix) { return compareText(ix.name, s.name) == 0; });
    if (same != existing.end() && !s.dropExisting)
        throw SqlError(1913, 16, s.line,
                       QStringLiteral("There is already an index on table '%1' named '%2'.").arg(table.name, s.name),
                       false, 1);
    if (same == existing.end() && s.dropExisting)
        throw SqlError(7999, 16, s.line,
                       QStringLiteral("Could not find any index named '%1' for table '%2'.").arg(s.name, table.name),
                       false, 1);
    if (same != existing.end() && same->keyId != 0)
        throw err::unsupported(s.line, QStringLiteral("DROP_EXISTING on the index of a constraint"));
    const bool clustered = s.clustered.value_or(false);
    if (clustered)
        for (const Catalog::Index& ix : existing)
            if (ix.indid == 1 && (same == existing.end() || same->indid != 1))
                throw SqlError(1902, 16, s.line,
                               QStringLiteral("Cannot create more than one clustered index on table '%1'. Drop the "
                                              "existing clustered index '%2' before creating another.")
                                   .arg(table.name, ix.name),
                               false, 3);
    if (s.keys.size() > 16)
        throw SqlError(1904, 16, s.line,
                       QStringLiteral("Cannot specify more than 16 column names for index or statistics key list. "
                                      "%1 specified.")
                           .arg(s.keys.size()),
                       false, 1);
    const std::vector<ColumnRow> columns = cat->columns(table.id);
    Catalog::Index ix;
    ix.name = s.name;
    ix.status = (s.unique ? kIndexUnique : 0) | (clustered ? kIndexClustered : 0) | (s.noRecompute ? kIndexNoRecompute : 0);
    ix.fillFactor = s.fillFactor;
    for (const CreateIndexStatement::Key& k : s.keys) {
        const auto c = std::find_if(columns.begin(), columns.end(),
                                    [&](const ColumnRow& r) { return compareText(r.name, k.column) == 0; });
        if (c == columns.end())
            throw SqlError(1911, 16, s.line,
                           QStringLiteral("Column name '%1' does not exist in the target table.").arg(k.column), false,
                           1);
        if (std::find(ix.colids.begin(), ix.colids.end(), c->colid) != ix.colids.end())
            throw SqlError(1909, 16, s.line,
                           QStringLiteral("Cannot use duplicate column names in index. Column name '%1' listed more "
                                          "than once.")
                               .arg(c->name),
                           false, 1);
        if (isLargeType(c->type))
            throw SqlError(1919, 16, s.line,
                           QStringLiteral("Column '%1' in table '%2' is of a type that is invalid for use as a key "
                                          "column in an index.")
                               .arg(c->name, table.name),
                           false, 1);
        ix.colids.push_back(c->colid);
        ix.descending.push_back(k.descending);
    }
    // A computed key: the session must read its expression as every writer of the table will.
    bool computed = false;
    for (const CreateIndexStatement::Key& k : s.keys)
        for (const ColumnRow& c : columns)
            computed = computed || (compareText(c.name, k.column) == 0 && !c.computed.isEmpty());
    if (computed)
        checkIndexSettings(QStringLiteral("CREATE INDEX"), s.line);
    for (const ColumnRow& c : columns)
        if (!c.computed.isEmpty() && std::find(ix.colids.begin(), ix.colids.end(), c.colid) != ix.colids.end())
            checkIndexable(*cat, columns, c, s.line);
    const std::map<int, QString> keys = computedKeys(*cat, table.id, ix.colids);
    atomically([&] {
        if (same != existing.end()) {
            m_db.exec(QStringLiteral("DROP INDEX %1.\"%2\"")
                          .arg(sqlId(cat->schema()), cat->indexName(table.id, same->indid)));
            cat->removeIndex(table.id, same->indid);
        }
        ix.indid = cat->freeIndid(table.id, clustered);
        cat->addIndex(table.id, ix);
        try {
            cat->buildIndex(table.id, ix, keys);
        } catch (const sqlite::Error& e) {
            if (!e.isConstraint())
                throw;
            // A unique index over rows that repeat a key: the first key column of one of them.
            QStringList values;
            for (int colid : ix.colids) {
                const auto computedKey = keys.find(colid);
                values << (computedKey != keys.end() ? u'(' + computedKey->second + u')' : QStringLiteral("\"c%1\"").arg(colid));
            }
            const QVariant first = m_db.scalar(QStringLiteral("SELECT %1 FROM %2 GROUP BY %3 HAVING count(*) > 1 LIMIT 1")
                                                   .arg(values.front(), cat->userTable(table.id), values.join(u',')));
            const auto c = std::find_if(columns.begin(), columns.end(),
                                        [&](const ColumnRow& r) { return r.colid == ix.colids.front(); });
            const QVariant shown = first.isNull() ? QVariant() : clientValue(first, c->type);
            throw SqlError(1505, 16, s.line,
                           QStringLiteral("CREATE UNIQUE INDEX terminated because a duplicate key was found for index "
                                          "ID %1. Most significant primary key is '%2'.")
                               .arg(ix.indid)
                               .arg(shown.isNull() ? QStringLiteral("NULL") : shown.toString()),
                           false, 1);
        }
    });
}

void EngineSession::executeDropIndex(const DropIndexStatement& s)
{
    for (const MultiName& n : s.indexes) {
        if (n.parts.size() < 2)
            throw SqlError(159, 15, s.line,
                           QStringLiteral("Must specify the table name and index name for the DROP INDEX statement."),
                           true, 1);
        MultiName tableName = n;
        tableName.parts.removeLast();
        const QString display = tableName.last() + u'.' + n.last();
        atomically([&] {
            std::pair<Catalog*, ObjectRow> found;
            try {
                found = alterableTable(tableName, s.line);
            } catch (const SqlError& e) {
                if (e.number() != 1088)
                    throw;
            }
            Catalog* cat = found.first;
            std::vector<Catalog::Index> indexes = cat ? cat->indexes(found.second.id) : std::vector<Catalog::Index>();
            const auto ix = std::find_if(indexes.begin(), indexes.end(),
                                         [&](const Catalog::Index& i) { return compareText(i.name, n.last()) == 0; });
            if (ix == indexes.end())
                throw SqlError(3701, 11, s.line,
                               QStringLiteral("Cannot drop the index '%1', because it does not exist in the system "
                                              "catalog.")
                                   .arg(display),
                               false, 7);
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
        });
    }
}

void EngineSession::spHelpindex(const ExecStatement& s, dbclient::BatchResult& out)
{
    QString given;
    const ObjectRow obj = helpObject(s, given);
    indexReport(catalog(), obj, s.line, out);
}

// The indexes of a table or view, as sp_helpindex and sp_help show them.
void EngineSession::indexReport(Catalog& cat, const ObjectRow& obj, int line, dbclient::BatchResult& out)
{
    const std::vector<ColumnRow> columns = cat.columns(obj.id);
    std::vector<QVariantList> data;
    for (const Catalog::Index& ix : cat.indexes(obj.id)) {
        QStringList keys;
        for (std::size_t i = 0; i < ix.colids.size(); ++i) {
            for (const ColumnRow& c : columns)
                if (c.colid == ix.colids[i])
                    keys << c.name + (ix.descending[i] ? QStringLiteral("(-)") : QString());
        }
        data.push_back({ix.name, description(ix.status), keys.join(QStringLiteral(", "))});
    }
    if (data.empty()) {
        message(out, SqlError(15472, 10, line, QStringLiteral("The object does not have any indexes."), false, 1));
        return;
    }
    std::sort(data.begin(), data.end(),
              [](const QVariantList& a, const QVariantList& b) { return compareText(a[0].toString(), b[0].toString()) < 0; });
    rows(out,
         {{QStringLiteral("index_name"), QStringLiteral("nvarchar")},
          {QStringLiteral("index_description"), QStringLiteral("varchar")},
          {QStringLiteral("index_keys"), QStringLiteral("nvarchar")}},
         std::move(data));
}

} // namespace dbserver
