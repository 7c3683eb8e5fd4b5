#include "scripts/ScriptOrder.h"

#include "core/TAVROSQL.h"
#include "core/modParser.h"
#include "platform/base/Parts.h"
#include "platform/base/SqlScanner.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <functional>
#include <queue>
#include <set>
#include <vector>

namespace ScriptOrder {

namespace {

// A stretch of a text that is blanked: a comment or a string.
struct Blanked {
    qsizetype from;
    qsizetype to; // the index after it
};

// The text with its comments and strings blanked, so that only code is
// searched; `blanked` gets those stretches in text order.
QString codeOnly(const QString& text, std::vector<Blanked>& blanked)
{
    blanked.clear();
    QString code = text;
    char16_t* out = reinterpret_cast<char16_t*>(code.data());
    platform::scanSql(text.constData(), text.size(), [&](qsizetype start, qsizetype length, qint16 kind) {
        if (kind == modParser::tkBlockComment || kind == modParser::tkLineComment || kind == modParser::tkString) {
            std::fill_n(out + start, length, u' ');
            blanked.push_back({start, start + length});
        }
    });
    return code;
}

QString key(const QString& owner, const QString& name)
{
    return owner.toLower() + u'\x1f' + name.toLower();
}

void appendLower(QString& out, QStringView part)
{
    if (std::any_of(part.begin(), part.end(), [](QChar c) { return c.unicode() >= 128; })) {
        out += part.toString().toLower();
        return;
    }
    for (const QChar c : part)
        out += c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(c.unicode() + 32) : c;
}

// key() written into `out`, which keeps its room from one look-up to the next.
const QString& keyInto(QString& out, QStringView owner, QStringView name)
{
    out.resize(0);
    appendLower(out, owner);
    out += u'\x1f';
    appendLower(out, name);
    return out;
}

// The ASCII characters by what they may be in a name: none is above 127.
enum : quint8 { kStart = 1, kWord = 2, kOpens = 4, kBlank = 8, kEndsPart = 16 };
constexpr std::array<quint8, 128> kClasses = [] {
    std::array<quint8, 128> t{};
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#';
        if (letter)
            t[std::size_t(c)] |= kStart | kWord;
        if ((c >= '0' && c <= '9') || c == '@' || c == '$')
            t[std::size_t(c)] |= kWord;
        if (c == '[' || c == '"')
            t[std::size_t(c)] |= kOpens;
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            t[std::size_t(c)] |= kBlank;
        if (c == ']' || c == '.')
            t[std::size_t(c)] |= kEndsPart;
    }
    return t;
}();

quint8 classOf(char16_t c) { return c < 128 ? kClasses[c] : 0; }
bool startsWord(char16_t c) { return classOf(c) & kStart; }
bool blank(char16_t c) { return classOf(c) & kBlank; }

// The first index from p whose character may start a name, or size.
qsizetype nextStart(const char16_t* d, qsizetype p, qsizetype size)
{
    while (p < size && !(classOf(d[p]) & (kStart | kOpens)))
        ++p;
    return p;
}

// The index after the run of a word's characters at p.
qsizetype wordEnd(const char16_t* d, qsizetype p, qsizetype size)
{
    while (p < size && (classOf(d[p]) & kWord))
        ++p;
    return p;
}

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
    return wordEnd(s.utf16(), p + 1, s.size());
}

QString plainPart(QStringView part)
{
    return part.front() == u'[' || part.front() == u'"' ? TAVROSQL::PlainName(part.toString()) : part.toString();
}

// A part as plainPart gives it: a bare word as it stands, a delimited one
// unquoted into `held`.
QStringView plainView(QStringView part, QString& held)
{
    if (part.front() != u'[' && part.front() != u'"')
        return part;
    held = plainPart(part);
    return held;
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
    std::vector<QList<int>> refs(std::size_t(items.size()));
    // Each item's text is scanned on its own: many items are scanned in parts side by side.
    const auto scan = [&](int from, int to) {
        std::vector<Blanked> blanked;
        QString lookup, heldOwner, heldName;
        for (int i = from; i < to; ++i) {
            if (items[i].text.isEmpty())
                continue;
            const QString code = codeOnly(items[i].text, blanked);
            const QStringView s(code);
            std::set<int> found;
            const char16_t* d = s.utf16();
            const qsizetype size = s.size();
            std::size_t nextBlanked = 0;
            for (qsizetype p = 0; p < size;) {
                // A blanked stretch starts nothing: it is passed in one step.
                while (nextBlanked < blanked.size() && blanked[nextBlanked].to <= p)
                    ++nextBlanked;
                if (nextBlanked < blanked.size() && blanked[nextBlanked].from <= p) {
                    p = blanked[nextBlanked].to;
                    continue;
                }
                // Only a word's first letter or an opening delimiter starts a name,
                // and not after a word's character, a "]" or a dot: nor does any
                // character of the rest of that word.
                p = nextStart(d, p, nextBlanked < blanked.size() ? blanked[nextBlanked].from : size);
                if (p == size)
                    break;
                if (nextBlanked < blanked.size() && p == blanked[nextBlanked].from)
                    continue;
                if (p > 0 && (classOf(d[p - 1]) & (kWord | kEndsPart))) {
                    p = (classOf(d[p]) & kWord) ? wordEnd(d, p, size) : p + 1;
                    continue;
                }
                const qsizetype first = partEnd(s, p);
                if (first < 0) {
                    ++p;
                    continue;
                }
                // The last two parts are all that is looked up.
                QStringView previous, last = s.mid(p, first - p);
                qsizetype end = first;
                // Blanks from q on, a blanked stretch passed in one step.
                std::size_t stretch = nextBlanked;
                const auto skipBlanks = [&](qsizetype q) {
                    for (;;) {
                        while (stretch < blanked.size() && blanked[stretch].to <= q)
                            ++stretch;
                        if (stretch < blanked.size() && blanked[stretch].from <= q)
                            q = blanked[stretch].to;
                        else if (q < size && blank(d[q]))
                            ++q;
                        else
                            return q;
                    }
                };
                for (;;) {
                    qsizetype q = skipBlanks(end);
                    if (q >= s.size() || s[q] != u'.')
                        break;
                    q = skipBlanks(q + 1);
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
                    j = byKey.value(keyInto(lookup, plainView(previous, heldOwner), plainView(last, heldName)), -1);
                } else {
                    const QStringView name = plainView(last, heldName);
                    j = byKey.value(keyInto(lookup, items[i].owner, name), -1);
                    if (j < 0)
                        j = byKey.value(keyInto(lookup, u"dbo", name), -1);
                }
                if (j >= 0 && j != i)
                    found.insert(j);
            }
            refs[std::size_t(i)] = QList<int>(found.begin(), found.end());
        }
    };
    constexpr int kItemsPerPart = 256;
    const int count = int(items.size());
    platform::runInParts(platform::partsOf(count, kItemsPerPart), count,
                         [&](int, qint64 begin, qint64 end) { scan(int(begin), int(end)); });
    return QList<QList<int>>(std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()));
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
