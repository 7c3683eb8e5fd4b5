#include "scripts/ScriptOrder.h"

#include "core/TAVROSQL.h"
#include "core/modParser.h"
#include "platform/base/SqlScanner.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <queue>
#include <set>

namespace ScriptOrder {

namespace {

// The text with its comments and strings blanked, so that only code is searched.
QString codeOnly(const QString& text)
{
    QString code = text;
    QChar* out = code.data();
    platform::scanSql(text.constData(), text.size(), [&](qsizetype start, qsizetype length, qint16 kind) {
        if (kind == modParser::tkBlockComment || kind == modParser::tkLineComment || kind == modParser::tkString)
            std::fill(out + start, out + start + length, QChar(u' '));
    });
    return code;
}

QString key(const QString& owner, const QString& name)
{
    return owner.toLower() + u'\x1f' + name.toLower();
}

bool startsWord(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'#'; }
bool inWord(char16_t c) { return startsWord(c) || (c >= u'0' && c <= u'9') || c == u'@' || c == u'$'; }
bool blank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Where the name part at p ends (the index after it), or -1 when none starts
// there: [name] and "name" with their doubled closers, or a bare word. A
// delimited part never closed after a doubled closer ends at that pair's first
// closer, and one never closed at all is no part.
qsizetype partEnd(QStringView s, qsizetype p)
{
    const char16_t c = s[p].unicode();
    if (c == u'[' || c == u'"') {
        const char16_t closer = c == u'[' ? u']' : u'"';
        qsizetype fallback = -1;
        for (qsizetype q = p + 1; q < s.size();) {
            if (s[q].unicode() != closer) {
                ++q;
            } else if (q + 1 < s.size() && s[q + 1].unicode() == closer) {
                if (q > p + 1)
                    fallback = q + 1;
                q += 2;
            } else {
                return q > p + 1 ? q + 1 : -1;
            }
        }
        return fallback;
    }
    if (!startsWord(c))
        return -1;
    qsizetype q = p + 1;
    while (q < s.size() && inWord(s[q].unicode()))
        ++q;
    return q;
}

QString plainPart(QStringView part)
{
    return part.front() == u'[' || part.front() == u'"' ? TAVROSQL::PlainName(part.toString()) : part.toString();
}

// Kahn's order; `before[i]` are the items that must come before i. The first
// ready item in the given order goes next; a cycle releases its first item.
QList<int> order(const QList<QList<int>>& before)
{
    const int n = int(before.size());
    QList<QList<int>> after(n);
    QList<int> waiting(n, 0);
    for (int i = 0; i < n; ++i) {
        std::set<int> distinct(before[i].begin(), before[i].end());
        for (int j : distinct) {
            after[j] << i;
            ++waiting[i];
        }
    }
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    for (int i = 0; i < n; ++i)
        if (waiting[i] == 0)
            ready.push(i);
    QList<int> out;
    out.reserve(n);
    QList<bool> placed(n, false);
    int nextUnplaced = 0;
    while (out.size() < n) {
        int i = -1;
        if (!ready.empty()) {
            i = ready.top();
            ready.pop();
        } else {
            while (placed[nextUnplaced])
                ++nextUnplaced;
            i = nextUnplaced;
        }
        if (placed[i])
            continue;
        placed[i] = true;
        out << i;
        for (int j : after[i])
            if (!placed[j] && --waiting[j] == 0)
                ready.push(j);
    }
    return out;
}

} // namespace

QList<QList<int>> References(const QList<Item>& items)
{
    QHash<QString, int> byKey;
    for (int i = 0; i < items.size(); ++i)
        byKey.insert(key(items[i].owner, items[i].name), i);

    // A name: one part or more joined by dots (blanks around them allowed),
    // not right after a word's character, a "]" or a dot.
    QList<QList<int>> refs(items.size());
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].text.isEmpty())
            continue;
        const QString code = codeOnly(items[i].text);
        const QStringView s(code);
        std::set<int> found;
        for (qsizetype p = 0; p < s.size();) {
            const char16_t before = p > 0 ? s[p - 1].unicode() : u' ';
            const qsizetype first = inWord(before) || before == u']' || before == u'.' ? -1 : partEnd(s, p);
            if (first < 0) {
                ++p;
                continue;
            }
            // The last two parts are all that is looked up.
            QStringView previous, last = s.mid(p, first - p);
            qsizetype end = first;
            for (;;) {
                qsizetype q = end;
                while (q < s.size() && blank(s[q].unicode()))
                    ++q;
                if (q >= s.size() || s[q] != u'.')
                    break;
                ++q;
                while (q < s.size() && blank(s[q].unicode()))
                    ++q;
                const qsizetype next = q < s.size() ? partEnd(s, q) : -1;
                if (next < 0)
                    break;
                previous = last;
                last = s.mid(q, next - q);
                end = next;
            }
            p = end;
            int j = -1;
            if (!previous.isNull()) {
                j = byKey.value(key(plainPart(previous), plainPart(last)), -1);
            } else {
                const QString name = plainPart(last);
                j = byKey.value(key(items[i].owner, name), -1);
                if (j < 0)
                    j = byKey.value(key(QStringLiteral("dbo"), name), -1);
            }
            if (j >= 0 && j != i)
                found.insert(j);
        }
        refs[i] = QList<int>(found.begin(), found.end());
    }
    return refs;
}

QList<int> CreateOrder(const QList<Item>& items)
{
    return CreateOrder(References(items));
}

QList<int> CreateOrder(const QList<QList<int>>& references)
{
    return order(references);
}

QList<int> DropOrder(const QList<Item>& items)
{
    return DropOrder(References(items));
}

QList<int> DropOrder(const QList<QList<int>>& references)
{
    QList<QList<int>> before(references.size());
    for (int i = 0; i < references.size(); ++i)
        for (int j : references[i])
            before[j] << i;
    return order(before);
}

} // namespace ScriptOrder
