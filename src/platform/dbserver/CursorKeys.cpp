// The keys of a cursor's query: a query over base tables, joined or read
// through views and derived tables, knows each of its rows by the row ids of
// the table rows it was made from. The cursor keeps these at OPEN and reads
// the row again by them at each fetch (Cursors.cpp).

#include "platform/dbserver/Translator.h"
#include "platform/dbserver/TreeWalk.h"

#include "platform/dbserver/Builtins.h"


#include <algorithm>
#include <string_view>
#include <vector>

namespace dbserver {

bool isAggregate(const QString& name)
{
    // A dozen names, by their first letter: a plain ASCII one is compared in place with those of its
    // letter, without the look-up among all the built-ins; another is upper-cased as Unicode does it
    // (its length may change) and looked up.
    struct Names {
        std::vector<std::string_view> all;
        std::vector<std::string_view> byLetter[26];
    };
    static const Names kAggregates = [] {
        Names names;
        for (const BuiltinFunction& f : builtinFunctions())
            if (f.aggregate) {
                const std::string_view n = f.name;
                names.all.push_back(n);
                if (!n.empty() && n.front() >= 'A' && n.front() <= 'Z')
                    names.byLetter[n.front() - 'A'].push_back(n);
            }
        return names;
    }();
    const std::vector<std::string_view>* candidates = &kAggregates.all;
    if (!name.isEmpty()) {
        char16_t first = name.front().unicode();
        if (first >= u'a' && first <= u'z')
            first -= u'a' - u'A';
        // Upper-casing the rest leaves the first letter as it is: only the names of that letter can match.
        if (first >= u'A' && first <= u'Z') {
            candidates = &kAggregates.byLetter[first - u'A'];
            if (candidates->empty())
                return false;
        }
    }
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
        const BuiltinFunction* f = findBuiltinFunction(name.toUpper());
        return f && f->aggregate;
    }
    for (std::string_view a : *candidates) {
        if (static_cast<qsizetype>(a.size()) != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i < a.size(); ++i) {
            const char16_t c = name[static_cast<qsizetype>(i)].unicode();
            same = (c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c) == static_cast<unsigned char>(a[i]);
        }
        if (same)
            return true;
    }
    return false;
}

bool aggregates(const Expr& e)
{
    return anyExpr(&e, [](const Expr& x) { return x.kind == Expr::Kind::Func && isAggregate(x.text); });
}

void Translator::keySource(const TableTarget* base, const QString& sqlAlias, std::unique_ptr<KeyedQuery> nested)
{
    KeyedQuery& k = *m_keying;
    KeyedQuery::Table table;
    table.alias = sqlAlias;
    if (base) {
        table.physical = base->physical;
        table.key = m_keys++;
        k.keys.emplace_back(table.key, base->object.id);
        k.keyCatalogs.emplace(table.key, base->catalog);
    } else if (nested && nested->filled && nested->keyable) {
        k.keys.insert(k.keys.end(), nested->keys.begin(), nested->keys.end());
        k.keyCatalogs.insert(nested->keyCatalogs.begin(), nested->keyCatalogs.end());
        table.nested = std::move(nested);
    } else {
        k.keyable = false; // a function, a catalogue table, or a view that cannot be keyed
    }
    k.tables.push_back(std::move(table));
}

void Translator::keyColumns(KeyedQuery& k, const QuerySpec& q, QStringList& items)
{
    k.filled = true;
    if (q.distinct || !q.groupBy.empty() || q.having || q.from.empty())
        k.keyable = false;
    for (const SelectItem& item : q.items)
        if (item.expr && aggregates(*item.expr))
            k.keyable = false;
    if (!k.keyable)
        return;
    k.columns = items;
    for (const KeyedQuery::Table& t : k.tables) {
        if (!t.nested)
            items << sqlId(t.alias) + QStringLiteral(".rowid AS \"k%1\"").arg(t.key);
        else
            for (const auto& key : t.nested->keys)
                items << sqlId(t.alias) + QStringLiteral(".\"k%1\" AS \"k%1\"").arg(key.first);
    }
    k.items = items.join(QStringLiteral(", "));
}

} // namespace dbserver
