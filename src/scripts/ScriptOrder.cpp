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

// The stretches of a text that are comments or strings, in text order: only
// the code between them is searched.
void blankedOf(const QString& text, std::vector<Blanked>& blanked)
{
    blanked.clear();
    platform::scanSql(text.constData(), text.size(), [&](qsizetype start, qsizetype length, qint16 kind) {
        if (kind == modParser::tkBlockComment || kind == modParser::tkLineComment || kind == modParser::tkString)
            blanked.push_back({start, start + length});
    });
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

// A text read as its code: the characters of its comments and strings read as
// blanks, found through the stretches, without a copy of the text.
struct Code {
    const char16_t* d;
    qsizetype size;
    const std::vector<Blanked>& blanked;

    // Where the code from p (not blanked) runs into the next stretch, or size;
    // `stretch` is the first stretch that ends after p.
    qsizetype runEnd(std::size_t stretch) const { return stretch < blanked.size() ? blanked[stretch].from : size; }

    // The character at q as the code has it; `stretch` moves on with q, which
    // only grows. `crossed` tells that a blank of a stretch was read.
    char16_t at(qsizetype q, std::size_t& stretch, bool& crossed) const
    {
        while (stretch < blanked.size() && blanked[stretch].to <= q)
            ++stretch;
        if (stretch < blanked.size() && blanked[stretch].from <= q) {
            crossed = true;
            return u' ';
        }
        return d[q];
    }

    // Where the name part at p (not blanked) ends (the index after it), or -1
    // when none starts there: [name] and "name" with their doubled closers, or a
    // bare word. A delimited part never closed after a doubled closer ends at
    // that pair's first closer, and one never closed at all is no part.
    // `crossed` tells that the part may hold blanks of a stretch.
    qsizetype partEnd(qsizetype p, std::size_t stretch, bool& crossed) const
    {
        while (stretch < blanked.size() && blanked[stretch].to <= p)
            ++stretch;
        const char16_t c = d[p];
        if (c == u'[' || c == u'"') {
            const char16_t closer = c == u'[' ? u']' : u'"';
            qsizetype fallback = -1;
            for (qsizetype q = p + 1; q < size;) {
                if (at(q, stretch, crossed) != closer) {
                    ++q;
                } else if (q + 1 < size && at(q + 1, stretch, crossed) == closer) {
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
        return wordEnd(d, p + 1, runEnd(stretch));
    }

    // The part from..to as the code has it: in place, or with the blanks of
    // its stretches written into `held`.
    QStringView part(qsizetype from, qsizetype to, bool crossed, QString& held) const
    {
        if (!crossed)
            return QStringView(d + from, to - from);
        held = QString(reinterpret_cast<const QChar*>(d + from), to - from);
        for (const Blanked& b : blanked)
            for (qsizetype q = std::max(b.from, from); q < std::min(b.to, to); ++q)
                held[q - from] = u' ';
        return held;
    }
};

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
        std::array<QString, 2> held;
        for (int i = from; i < to; ++i) {
            if (items[i].text.isEmpty())
                continue;
            blankedOf(items[i].text, blanked);
            const char16_t* d = reinterpret_cast<const char16_t*>(items[i].text.constData());
            const qsizetype size = items[i].text.size();
            const Code code{d, size, blanked};
            std::set<int> found;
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
                // character of the rest of that word. A stretch reads as blanks.
                const qsizetype run = code.runEnd(nextBlanked);
                p = nextStart(d, p, run);
                if (p == size)
                    break;
                if (p == run)
                    continue;
                const bool afterStretch = nextBlanked > 0 && blanked[nextBlanked - 1].to == p;
                if (p > 0 && !afterStretch && (classOf(d[p - 1]) & (kWord | kEndsPart))) {
                    p = (classOf(d[p]) & kWord) ? wordEnd(d, p, run) : p + 1;
                    continue;
                }
                bool crossed = false;
                const qsizetype first = code.partEnd(p, nextBlanked, crossed);
                if (first < 0) {
                    ++p;
                    continue;
                }
                // The last two parts are all that is looked up; a part holding
                // blanks of a stretch is copied with them, in turns into two strings.
                int turn = 0;
                QStringView previous, last = code.part(p, first, crossed, held[turn]);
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
                    if (q >= size || d[q] != u'.')
                        break;
                    q = skipBlanks(q + 1);
                    crossed = false;
                    const qsizetype next = q < size ? code.partEnd(q, stretch, crossed) : -1;
                    if (next < 0)
                        break;
                    previous = last;
                    turn ^= 1;
                    last = code.part(q, next, crossed, held[turn]);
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
