// INSERT, UPDATE and DELETE through a view that no INSTEAD OF trigger takes
// change the one base table the view's columns come from. The view is read
// with the row ids of its base tables (as a keyed cursor reads it): the
// statement finds its rows through the view and changes them by row id.

#include "platform/dbserver/Routines.h"

#include <QRegularExpression>

namespace dbserver {

namespace {

struct Origin {
    int key = -1; // the base table's key; -1 for a value the view computes
    int colid = 0;
};

// Where a column of a keyed query comes from: a base table's column, passed on through views
// and derived tables, or a value of its own.
Origin origin(const KeyedQuery& k, int index)
{
    if (index < 0 || index >= k.columns.size())
        return {};
    static const QRegularExpression plain(QStringLiteral("^\"(t\\d+)\"\\.\"([co])(\\d+)\" AS \"o\\d+\"$"));
    const QRegularExpressionMatch m = plain.match(k.columns[index]);
    if (!m.hasMatch())
        return {};
    const int n = m.captured(3).toInt();
    for (const KeyedQuery::Table& t : k.tables) {
        if (t.alias != m.captured(1))
            continue;
        if (t.nested)
            return m.captured(2) == u"o" ? origin(*t.nested, n - 1) : Origin{};
        return m.captured(2) == u"c" && t.key >= 0 ? Origin{t.key, n} : Origin{};
    }
    return {};
}

void namedTables(const TableRef& ref, std::vector<const TableRef*>& out)
{
    if (ref.kind == TableRef::Kind::Join) {
        namedTables(*ref.left, out);
        namedTables(*ref.right, out);
    } else if (ref.kind == TableRef::Kind::Named && !ref.function) {
        out.push_back(&ref);
    }
}

} // namespace

void EngineSession::viewChecks(Translator& t, const TableTarget& view, const Catalog* tableCatalog, qint64 tableId,
                               bool own, QStringList& checks, int line)
{
    Catalog& cat = *view.catalog;
    const std::shared_ptr<const Batch> definition = t.viewDefinition(cat, view.object, line);
    const auto& m = static_cast<const CreateModuleStatement&>(*definition->statements.front());
    if (own && m.checkOption) {
        KeyedQuery keys;
        t.keyRows(&keys);
        std::vector<OutColumn> columns;
        const QString sql = t.viewQuery(cat, view.object, *m.viewSelect, columns, line);
        for (const auto& k : keys.keys)
            if (k.second == tableId && keys.keyCatalogs[k.first] == tableCatalog) {
                checks << QStringLiteral("SELECT \"k%1\" FROM %2").arg(k.first).arg(sql);
                break;
            }
    }
    // The views it reads, and theirs.
    for (const QuerySpec& q : m.viewSelect->parts) {
        std::vector<const TableRef*> named;
        for (const TableRefPtr& r : q.from)
            namedTables(*r, named);
        for (const TableRef* r : named) {
            MultiName n = r->name; // in the view's database
            if (n.part(2).isEmpty())
                n.parts = QStringList{cat.name(), n.part(1), n.last()};
            const TableTarget inner = t.resolveTable(n, line);
            if (inner.view)
                viewChecks(t, inner, tableCatalog, tableId, true, checks, line);
        }
    }
}

EngineSession::ViewBase EngineSession::viewBase(Translator& t, const TableTarget& view, const std::vector<int>& written,
                                                int action, int line)
{
    Catalog& cat = *view.catalog;
    const QString& name = view.object.name;
    const std::shared_ptr<const Batch> definition = t.viewDefinition(cat, view.object, line);
    const auto& m = static_cast<const CreateModuleStatement&>(*definition->statements.front());
    const SelectStmt& query = *m.viewSelect;
    auto refused = [&](int number, const char* text) {
        return SqlError(number, 16, line, QString::fromLatin1(text).arg(name), true, 1);
    };
    if (query.parts.size() > 1)
        throw refused(4416, "UNION ALL view '%1' is not updatable because the definition contains a disallowed "
                            "construct.");
    const QuerySpec& q = query.parts.front();
    if (q.distinct)
        throw refused(4404, "View or function '%1' is not updatable because the definition contains the DISTINCT "
                            "clause.");
    bool grouped = !q.groupBy.empty() || q.having;
    for (const SelectItem& item : q.items)
        if (item.expr && aggregates(*item.expr))
            grouped = true;
    if (grouped)
        throw refused(4403, "View or function '%1' is not updatable because it contains aggregates.");

    KeyedQuery keys;
    t.keyRows(&keys);
    std::vector<OutColumn> columns;
    ViewBase vb;
    vb.keyed = t.viewQuery(cat, view.object, query, columns, line);
    if (!keys.filled || !keys.keyable || keys.keys.empty())
        throw refused(4406, "Update or insert of view or function '%1' failed because it contains a derived or "
                            "constant field.");
    std::set<int> changed;
    for (int i : written) {
        const Origin o = origin(keys, i);
        if (o.key < 0)
            throw refused(4406, "Update or insert of view or function '%1' failed because it contains a derived or "
                                "constant field.");
        changed.insert(o.key);
    }
    if (action == kTriggerDelete || changed.empty())
        for (const auto& k : keys.keys)
            changed.insert(k.first);
    if (changed.size() > 1)
        throw refused(4405, "View or function '%1' is not updatable because the modification affects multiple base "
                            "tables.");
    const int key = *changed.begin();
    qint64 tableId = 0;
    for (const auto& k : keys.keys)
        if (k.first == key)
            tableId = k.second;
    Catalog& baseCatalog = *keys.keyCatalogs.at(key);
    const std::optional<ObjectRow> table = baseCatalog.objectById(tableId);
    if (!table || table->xtype != u"U")
        throw err::internal(line);
    vb.base = t.resolveTable(MultiName{{baseCatalog.name(), table->owner, table->name}, line}, line);
    vb.rid = QStringLiteral("\"k%1\"").arg(key);
    // The rows written must stay in every view WITH CHECK OPTION on the way to the base table.
    QStringList checks;
    if (m.checkOption)
        checks << QStringLiteral("SELECT %1 FROM %2").arg(vb.rid, vb.keyed);
    viewChecks(t, view, &baseCatalog, tableId, false, checks, line);
    vb.checkOption = checks.join(QStringLiteral(" INTERSECT "));
    for (int i = 0; i < static_cast<int>(view.sourceColumns.size()); ++i) {
        const Origin o = origin(keys, i);
        vb.colids.push_back(o.key == key ? o.colid : 0);
    }
    return vb;
}

void EngineSession::checkViewBase(const TableTarget& view, const ViewBase& vb, const QString& action,
                                  const std::optional<std::set<int>>& columns, int line)
{
    if (vb.base.catalog == view.catalog && vb.base.object.uid == view.object.uid)
        return; // an unbroken ownership chain, which ends at the view's database
    const Chain chain = std::exchange(m_chain, Chain{});
    try {
        checkObject(*vb.base.catalog, vb.base.object, action, columns, line);
    } catch (...) {
        m_chain = chain;
        throw;
    }
    m_chain = chain;
}

} // namespace dbserver
