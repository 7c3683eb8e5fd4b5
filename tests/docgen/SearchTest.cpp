/*
 * Checks the object-name search of document generation: the spellings and boundary rules for a
 * name, line counting, context snippets, the per-file search over files written to a temporary
 * folder, and the one-pass search across many files and objects. The one-pass search is held to
 * the plain per-object search by comparing full snapshots of every file's records, unique objects
 * and per-type found table. Each comparison runs with one or three threads and with whole files or
 * tiny read blocks. Further tests pin the decoding of client files by encoding, block-wise reading
 * of a large file and the identity rule of the found table.
 */
#include "FakeObject.h"

#include "core/TAVROError.h"
#include "docgen/ObjectNameSearch.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <numeric>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace DocGenSearch;

namespace {

TEST(ObjectNameSearch, SpellingsBoundariesAndLines)
{
    // An owner yields six spellings: the bare and bracketed name, then each owner-qualified form
    // with brackets on neither, one or both parts.
    const auto forms = ObjectNameSpellings("N", "O");
    EXPECT_EQ(QStringList(forms.begin(), forms.end()), (QStringList{"N", "[N]", "O.N", "O.[N]", "[O].N", "[O].[N]"}));
    // An empty owner is not dropped: the owner-qualified forms still appear, with nothing before
    // the dot or inside the first brackets.
    const auto noOwner = ObjectNameSpellings("N", "");
    EXPECT_EQ(QStringList(noOwner.begin(), noOwner.end()), (QStringList{"N", "[N]", ".N", ".[N]", "[].N", "[].[N]"}));
    // The empty string counts as a boundary, so a name at the very start or end of the text is
    // accepted; dot, brackets, parentheses, underscore and letters of any script are not
    // boundaries.
    for (QString c : {"", "\t", "\n", "\r", " ", "\"", "'", ",", ";", "{", "}"})
        EXPECT_TRUE(IsBoundaryChar(c)) << qPrintable(c);
    for (QString c : {"a", "0", "_", "(", ")", ".", "[", "]", "=", "+", "\u00e9"})
        EXPECT_FALSE(IsBoundaryChar(c)) << qPrintable(c);
    EXPECT_EQ(GetLineNumber(u"x"), 1);
    EXPECT_EQ(GetLineNumber(u"a\r\nb\nc"), 3);
    EXPECT_EQ(GetLineNumber(u"a\rb\rc"), 1);
}

TEST(ObjectNameSearch, ContextSnippet)
{
    const QString x3 = "abc";
    // At most 22 characters before and 23 after the match are kept whole; a longer side is cut to
    // 20 characters and marked with three dots, and positionStart is the match's index within the
    // snippet, so 23 characters before give three dots plus 20 characters and a start of 23.
    struct Case {
        qint32 before, after;
        QString expected;
        qint32 positionStart;
    } cases[] = {
        {22, 23, QString(22, 'b') + x3 + QString(23, 'a'), 22},
        {23, 23, "..." + QString(20, 'b') + x3 + QString(23, 'a'), 23},
        {22, 24, QString(22, 'b') + x3 + QString(20, 'a') + "...", 22},
        {30, 40, "..." + QString(20, 'b') + x3 + QString(20, 'a') + "...", 23},
        {9, 22, QString(9, 'b') + x3 + QString(22, 'a'), 9},
        {0, 0, x3, 0},
    };
    for (const Case& c : cases) {
        const QString content = QString(c.before, 'b') + x3 + QString(c.after, 'a');
        qint32 ps = -1;
        // The position passed is 1-based: with 22 leading characters the match begins at 23.
        EXPECT_EQ(GetContextSnippet(content, c.before + 1, 3, &ps), c.expected) << c.before << "/" << c.after;
        EXPECT_EQ(ps, c.positionStart);
    }
}

// (line, position, snippet start) of each record, in the order recorded.
using Records = QList<std::tuple<qint32, qint32, QString>>;

class Files : public ::testing::Test {
protected:
    // Writes the bytes to a file of that name in the temporary folder, truncating any earlier file
    // of that name, and returns a DocGenFile naming it; the QFile closes as the function returns,
    // so the bytes are on disk before any search.
    std::shared_ptr<DocGenFile> file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        auto d = std::make_shared<DocGenFile>();
        d->setFileName(path);
        return d;
    }
    QTemporaryDir dir;
};

// Lists each record as line, 1-based character position and the matched text cut out of the stored
// snippet from PositionStart; with the length PositionEnd - PositionStart - 1 the tables below
// show exactly the written spelling, such as [dbo].[usp_x].
Records records(const DocGenFile& f)
{
    Records r;
    for (qint32 i = 1; i <= f.FoundCount(); ++i) {
        auto d = f.FoundDetails(i);
        r.append({d->FoundAt(), d->CharPosiInContent(), d->FoundString().mid(d->PositionStart(), d->PositionEnd() - d->PositionStart() - 1)});
    }
    return r;
}

TEST_F(Files, PlainSearchFindsEveryWrittenForm)
{
    struct Case {
        const char* text;
        Records expected;
    } cases[] = {
        {"usp_x at start", {{1, 1, "usp_x"}}},
        {"ends with usp_x", {{1, 11, "usp_x"}}},
        {"a dbo.usp_x b", {{1, 3, "dbo.usp_x"}}},
        {"a [dbo].[usp_x] b", {{1, 3, "[dbo].[usp_x]"}}},
        {"a dbo.[usp_x] b", {{1, 3, "dbo.[usp_x]"}}},
        {"a [dbo].usp_x b", {{1, 3, "[dbo].usp_x"}}},
        {"USP_X", {{1, 1, "USP_X"}}},
        {"usp_xa usp_x1 usp_x_ usp_x( usp_x. ausp_x 1usp_x _usp_x", {}},
        {"usp_x; 'usp_x' \"usp_x\" {usp_x}", {{1, 1, "usp_x"}, {1, 9, "usp_x"}, {1, 17, "usp_x"}, {1, 25, "usp_x"}}},
        {"x\r\n\tusp_x\nusp_x", {{2, 5, "usp_x"}, {3, 11, "usp_x"}}},
        {"x\rusp_x", {{1, 3, "usp_x"}}},
        {"other.usp_x [other].[usp_x]", {}},
    };
    // The expectations show matching blind to case, dbo-qualified spellings taken as the object,
    // the owner other rejected, and any neighbour that is not a boundary rejecting the name on
    // either side.
    auto obj = FakeObject::make("usp_x");
    for (const Case& c : cases) {
        // Each case rewrites a.txt and searches a fresh DocGenFile, so no records carry over
        // between cases.
        auto f = file("a.txt", c.text);
        SearchFileForObject(*f, obj);
        EXPECT_EQ(records(*f), c.expected) << c.text;
        // With one object, any match makes it the file's single unique object, hence a unique
        // count of 0 or 1.
        EXPECT_EQ(f->FoundUniqueCount(), c.expected.isEmpty() ? 0 : 1);
    }
}

TEST_F(Files, MissingAndUnreadableFiles)
{
    DocGenFile missing;
    missing.setFileName(dir.filePath("none.txt"));
    // A file that does not exist is reported as not found rather than raising, and the multi-file
    // search simply finds nothing in it.
    EXPECT_FALSE(SearchFileForObject(missing, FakeObject::make("x")));
    auto f = std::make_shared<DocGenFile>();
    f->setFileName(dir.filePath("none.txt"));
    EXPECT_EQ(FindObjectsInFiles({f}, {{FakeObject::make("x")}}).FoundObjectCount(1), 0);

    // The superuser can read the file despite its permissions, so no error would be raised.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    auto locked = file("locked.txt", "x");
    // Only the owner's write bit is left, so the file exists but cannot be opened for reading;
    // unlike a missing file this makes the multi-file search throw.
    QFile(locked->FileName()).setPermissions(QFileDevice::WriteOwner);
    EXPECT_THROW(FindObjectsInFiles({f, locked}, {{FakeObject::make("x")}}), TAVROError);
}

// Runs the plain per-object search as a module run does, for comparison.
FoundObjectsTable plainSearch(const QList<std::shared_ptr<DocGenFile>>& files,
                              const QList<QList<std::shared_ptr<TAVRODBObject>>>& types)
{
    // Records accumulate on a DocGenFile, so any earlier run is cleared first.
    for (const auto& f : files)
        f->FoundClear();
    // Types are numbered from 1; an object enters its type's row once, on the first file found to
    // mention it, so each row follows the object order within that type.
    FoundObjectsTable table(static_cast<int>(types.size()));
    for (int t = 0; t < types.size(); ++t)
        for (const auto& o : types[t])
            for (const auto& f : files)
                if (SearchFileForObject(*f, o) && !table.IsObjectFound(t + 1, o))
                    table.Add(t + 1, o);
    return table;
}

// Captures everything a search leaves behind, with objects compared by address, so a run that
// reported an equal but distinct object would not match.
struct Snapshot {
    QList<QStringList> records; // per file
    QList<QList<TAVRODBObject*>> unique;
    QList<QList<TAVRODBObject*>> table;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const QList<std::shared_ptr<DocGenFile>>& files, const FoundObjectsTable& table)
{
    Snapshot s;
    for (const auto& f : files) {
        QStringList r;
        QList<TAVRODBObject*> u;
        for (qint32 i = 1; i <= f->FoundCount(); ++i) {
            auto d = f->FoundDetails(i);
            // Every field of a record goes into one string, the object's address included, so a
            // difference in object, line, position, snippet or bounds shows up.
            r << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(quintptr(d->ObjectFound().get()))
                     .arg(d->FoundAt())
                     .arg(d->CharPosiInContent())
                     .arg(d->FoundString())
                     .arg(d->PositionStart())
                     .arg(d->PositionEnd());
        }
        for (qint32 i = 1; i <= f->FoundUniqueCount(); ++i)
            u << f->FoundUnique(i).get();
        s.records << r;
        s.unique << u;
    }
    for (int t = 1; t <= table.TypeCount(); ++t) {
        QList<TAVRODBObject*> row;
        for (qint32 i = 1; i <= table.FoundObjectCount(t); ++i)
            row << table.Object(t, i).get();
        s.table << row;
    }
    return s;
}

void expectSameAsPlain(const QList<std::shared_ptr<DocGenFile>>& files,
                       const QList<QList<std::shared_ptr<TAVRODBObject>>>& types, const char* what)
{
    // The plain search runs first; since each snapshot reads the files again, every later run must
    // leave the files with only its own records for the equality to hold.
    const Snapshot expected = snapshot(files, plainSearch(files, types));
    // Whole files, and blocks so small that names, line ends, UTF-8
    // sequences and snippets straddle them.
    const struct {
        int threads;
        ScanLimits limits;
    } runs[] = {{1, {}}, {3, {}}, {1, {16, 16}}, {3, {37, 80}}};
    for (const auto& run : runs) {
        const Snapshot got = snapshot(files, FindObjectsInFiles(files, types, {}, run.threads, run.limits));
        const auto where = QStringLiteral("%1, threads %2, blocks of %3").arg(what).arg(run.threads).arg(run.limits.blockBytes);
        EXPECT_EQ(got.records, expected.records) << qPrintable(where);
        EXPECT_EQ(got.unique, expected.unique) << qPrintable(where);
        EXPECT_EQ(got.table, expected.table) << qPrintable(where);
    }
}

TEST_F(Files, OnePassGivesTheRecordsOfThePlainSearch)
{
    // Same name under two owners, a name holding a dot that equals another
    // object's owner form, names with blanks, quotes and commas (legal in
    // brackets), an empty owner, non-ASCII letters in several cases.
    const QList<QList<std::shared_ptr<TAVRODBObject>>> types = {
        {FakeObject::make("usp_Get", "dbo"), FakeObject::make("usp_Get", "sales"), FakeObject::make("dbo.usp_Get", "x"),
         FakeObject::make("my proc", "dbo"), FakeObject::make("a,b", "o p")},
        {},
        {FakeObject::make("vwÄrger", "dbo"), FakeObject::make("v", ""), FakeObject::make("it's", "dbo")},
        {FakeObject::make("trg", "dbo"), FakeObject::make("TRG", "DBO")},
    };
    struct Fixture {
        const char* name;
        QByteArray text;
    } fixtures[] = {
        {"overlaps", "usp_Get dbo.usp_Get [dbo].[usp_Get] sales.usp_Get x.dbo.usp_Get\r\n usp_get;USP_GET"},
        {"blanks", "exec [my proc] 'my proc' my proc my procs [dbo].[my proc]\n[o p].[a,b] a,b a,b,b"},
        {"unicode", "select * from VWärger, vwÄRGER\n [dbo].vwärger .v .[v] [].v [].[v] v\r"},
        {"quote in name", "it's 'it's' [it's] dbo.[it's]"},
        {"same name twice", "trg TRG dbo.trg [DBO].[trg]"},
        {"line ends", "\n\n\r\nusp_Get\r\rusp_Get\n"},
        {"empty", ""},
        {"long lines", QByteArray(60, 'x') + " usp_Get " + QByteArray(60, 'y') + "\nusp_Get" + QByteArray(30, ' ')},
        {"invalid utf-8", "usp_Get \xff\xfe usp_Get\xc3 dbo.usp_Get"},
    };
    // Each fixture is checked alone, then all of them together with a file that does not exist, so
    // ordering across files and a missing file are covered too.
    QList<std::shared_ptr<DocGenFile>> files;
    int n = 0;
    for (const Fixture& f : fixtures) {
        auto one = file(QStringLiteral("f%1.txt").arg(n++), f.text);
        expectSameAsPlain({one}, types, f.name);
        files << one;
    }
    auto missing = std::make_shared<DocGenFile>();
    missing->setFileName(dir.filePath("missing.txt"));
    files << missing;
    expectSameAsPlain(files, types, "all files");
}

TEST_F(Files, OnePassMatchesThePlainSearchOnRandomTexts)
{
    // A fixed seed makes the random objects and texts the same on every run, so a failure can be
    // reproduced.
    QRandomGenerator rng(2604);
    const QStringList names = {"ab", "AB", "a b", "a.b", "x", "é", "É", "a;b", "ab1", "[ab]"};
    const QStringList owners = {"dbo", "", "d o", "DBO"};
    QList<QList<std::shared_ptr<TAVRODBObject>>> types(2);
    // Fourteen objects alternate between the two types; the same spelling can be drawn twice and
    // still gives two distinct objects.
    for (int i = 0; i < 14; ++i)
        types[i % 2].append(FakeObject::make(names[rng.bounded(names.size())], owners[rng.bounded(owners.size())]));
    const QStringList pieces = {"ab", "AB", "x", "X", "é", "É", "dbo", "DBO", "d o", ".", "[", "]", " ", "\n", "\r\n",
                                "\r", ";", ",", "'", "\"", "{", "}", "_", "1", "(", "\t"};
    QList<std::shared_ptr<DocGenFile>> files;
    for (int i = 0; i < 150; ++i) {
        QString text;
        // Each text joins 1 to 59 pieces, the upper bound being exclusive; names, owners,
        // separators and line ends meet at random, making partial spellings and odd boundaries
        // likely.
        const int parts = rng.bounded(1, 60);
        for (int k = 0; k < parts; ++k)
            text += pieces[rng.bounded(pieces.size())];
        files << file(QStringLiteral("r%1.txt").arg(i), text.toUtf8());
    }
    expectSameAsPlain(files, types, "random");
}

// Writes each UTF-16 code unit of s as two bytes in the chosen order, without a byte-order mark;
// the cases below prepend the mark themselves.
QByteArray utf16(const QString& s, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : s) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray{&hi, 1} + lo : QByteArray{&lo, 1} + hi;
    }
    return out;
}

TEST_F(Files, ClientFilesAreDecodedByTheirEncoding)
{
    const QString text = QString::fromUtf8("x caf\u00e9 \u20ac x\r\n\u00fcber x");
    // Without a mark, text that is not valid UTF-8 is read as windows-1252 as a whole, so one
    // stray byte after a valid pair turns that pair into two characters as well; unassigned
    // windows-1252 bytes become the control characters of the same value. A UTF-8 mark rules out
    // that fallback, so a bad byte becomes U+FFFD, and in the seven-byte UTF-16 case the lone
    // final y becomes U+FFFD.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString decoded;
    } cases[] = {
        {"utf-8", text.toUtf8(), text},
        {"utf-8 with a byte-order mark", "\xEF\xBB\xBF" + text.toUtf8(), text},
        {"utf-16le", "\xFF\xFE" + utf16(text, false), text},
        {"utf-16be", "\xFE\xFF" + utf16(text, true), text},
        {"windows-1252", "x caf\xe9 \x80 x\r\n\xfc" "ber x", text},
        {"valid utf-8 first, then an 8-bit byte", "\xc3\xa9 x \xe9", QString::fromUtf8("\u00c3\u00a9 x \u00e9")},
        {"unassigned windows-1252 bytes", "\x81\x8d x", QString::fromUtf16(u"\u0081\u008d x")},
        {"utf-8 mark and a bad byte", "\xEF\xBB\xBFx \xff", QString::fromUtf16(u"x \ufffd")},
        {"utf-16le without its last byte", QByteArray("\xFF\xFEx\0 \0y", 7), QString::fromUtf16(u"x \ufffd")},
    };
    const auto x = FakeObject::make("x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeClientText(c.bytes), c.decoded);
        auto f = file("enc.txt", c.bytes);
        // The plain search and the search of a module run read the file alike,
        // in one piece or in blocks.
        expectSameAsPlain({f}, {{x}}, c.name);
        ASSERT_GE(f->FoundCount(), 1);
        // Positions and snippets are of the decoded text (no byte-order mark).
        EXPECT_EQ(f->FoundDetails(1)->CharPosiInContent(), c.decoded.indexOf('x') + 1);
        // The decoded text fits the snippet limits whole, so the snippet is all of it.
        EXPECT_EQ(f->FoundDetails(1)->FoundString(), c.decoded);
    }
}

TEST_F(Files, ALargeFileIsReadInBlocks)
{
    // Reported block by block; an 8-bit file is found out and read again.
    QByteArray big;
    for (int i = 0; i < 3000; ++i)
        big += "line " + QByteArray::number(i) + " calls usp_x\n";
    const QByteArray late = big + "caf\xe9 usp_x\n";
    // The index is used directly so that the progress callback of ScanFile can be watched; each
    // call reports a byte count.
    ObjectNameIndex index;
    index.AddType({{"usp_x", "dbo"}});
    for (const QByteArray& bytes : {big, late}) {
        auto f = file("big.txt", bytes);
        QList<qint64> reads;
        const auto found = index.ScanFile(f->FileName(), {4096, 4096}, [&](qint64 n) { reads << n; });
        // big holds 3000 lines with one match each; late adds a last line holding a byte that is
        // not valid UTF-8, so the 8-bit reading is only discovered after every earlier block was
        // scanned.
        ASSERT_EQ(found.size(), 3000u + (bytes == late ? 1 : 0));
        // The reports, the one negative report included, add up to the file size, so a running
        // total of them ends at the size even after the re-read.
        EXPECT_EQ(std::accumulate(reads.begin(), reads.end(), qint64(0)), bytes.size());
        // At least one report per 4096-byte block.
        EXPECT_GE(reads.size(), bytes.size() / 4096);
        EXPECT_EQ(std::count_if(reads.begin(), reads.end(), [](qint64 n) { return n < 0; }), bytes == late ? 1 : 0);
        EXPECT_EQ(found.back().line, bytes == late ? 3001 : 3000);
        if (bytes == late) {
            // The last match keeps the 20 characters before it, 99 calls usp_x, a line feed and
            // café with its blank, behind three dots, and its single following character, the line
            // feed.
            EXPECT_EQ(found.back().snippet, QString::fromUtf8("...99 calls usp_x\ncaf\u00e9 usp_x\n"));
        }
    }
}

TEST(FoundObjectsTableTest, CountsAndIdentity)
{
    // Rows are numbered from 1 and may stay empty; membership is by object identity, so a second
    // object of the same name is not found, nor is the object under another type.
    FoundObjectsTable table(2);
    auto a = FakeObject::make("a");
    EXPECT_EQ(table.FoundObjectCount(1), 0);
    table.Add(2, a);
    EXPECT_EQ(table.FoundObjectCount(2), 1);
    EXPECT_TRUE(table.IsObjectFound(2, a));
    EXPECT_FALSE(table.IsObjectFound(2, FakeObject::make("a")));
    EXPECT_FALSE(table.IsObjectFound(1, a));
}

} // namespace
