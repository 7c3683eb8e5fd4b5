/*
 * Checks the file helpers: reading and writing whole text files in several encodings, keeping the
 * read-only attribute, deleting, making folders, error numbers and texts, and the writer that
 * builds a file in pieces and replaces it only on Commit. Most tests work in a fresh temporary
 * folder from the fixture. The full-disk test uses a small mounted file system and skips where
 * none can be mounted, and one test swaps the low-level write call so it fails on demand.
 */
#include "core/TAVROError.h"
#include "core/modFSO.h"
#include "platform/base/FileAttributes.h"
#include "platform/base/FileWrite.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <unistd.h>

namespace {

class FSO : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    static QByteArray bytes(const QString& p)
    {
        QFile f(p);
        // A file that cannot be opened gives an empty array, so it compares like an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FSO, ReadMissingAndEmptyFiles)
{
    const QString missing = path("missing.sql");
    // Reading a missing file with the delete flag gives an empty text and leaves the folder with
    // no entries at all.
    EXPECT_EQ(modFSO::ReadTextFile(missing, true), "");
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);

    const QString empty = path("empty.sql");
    modFSO::CreateTextFile(empty, "");
    EXPECT_TRUE(modFSO::FileExists(empty));
    // The second argument decides deletion: false keeps the file after reading, true removes it,
    // even when it is empty.
    EXPECT_EQ(modFSO::ReadTextFile(empty, false), "");
    EXPECT_TRUE(QFile::exists(empty));
    EXPECT_EQ(modFSO::ReadTextFile(empty, true), "");
    EXPECT_FALSE(QFile::exists(empty));
}

TEST_F(FSO, TextKeepsItsBytes)
{
    // CR LF, bare LF, tabs and non-ASCII text come back unchanged, without a byte-order mark.
    const QString text = QString::fromUtf8("CREATE PROC p\r\nAS\n\tSELECT 'Grüße €'\r\n");
    const QString p = path("p.sp");
    EXPECT_TRUE(modFSO::WriteTextFile(p, text));
    EXPECT_EQ(bytes(p), text.toUtf8());
    EXPECT_EQ(modFSO::ReadTextFile(p), text);
    EXPECT_EQ(modFSO::ReadTextFile(p, false, false), text);
    // A shorter text replaces the whole of a longer one.
    modFSO::CreateTextFile(p, "x");
    // The file holds only the new byte, so a shorter text truncates it.
    EXPECT_EQ(bytes(p), "x");
}

// A script saved as Unicode is read as its text: UTF-16 after its byte-order mark, UTF-8 with one.
TEST_F(FSO, UnicodeScriptsAreReadAsText)
{
    // Each hex string is written as raw bytes, so the reader meets the bytes exactly as a saved
    // file would hold them.
    for (const char* hex : {"fffe4e002700ac202700", "feff004e002720ac0027", "efbbbf4e27e282ac27"}) {
        const QString p = path("u.sql");
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex(hex));
        f.close();
        EXPECT_EQ(modFSO::ReadTextFile(p), QStringLiteral("N'\u20ac'")) << hex;
    }
}

TEST_F(FSO, WritingKeepsTheReadOnlyAttribute)
{
    const QString ro = path("ro.sp");
    modFSO::CreateTextFile(ro, "old");
    ASSERT_TRUE(platform::setReadOnly(ro, true));
    ASSERT_TRUE(platform::isReadOnly(ro));
    // Both WriteTextFile and CreateTextFile replace the text of a read-only file and leave it
    // read-only afterwards.
    modFSO::WriteTextFile(ro, "new");
    EXPECT_EQ(modFSO::ReadTextFile(ro), "new");
    EXPECT_TRUE(platform::isReadOnly(ro));
    modFSO::CreateTextFile(ro, "newer");
    EXPECT_EQ(modFSO::ReadTextFile(ro), "newer");
    EXPECT_TRUE(platform::isReadOnly(ro));

    const QString rw = path("rw.sp");
    modFSO::WriteTextFile(rw, "a");
    modFSO::WriteTextFile(rw, "b");
    // Rewriting an ordinary file does not make it read-only.
    EXPECT_FALSE(platform::isReadOnly(rw));
}

TEST_F(FSO, DeleteFile)
{
    // Deleting a file that does not exist counts as success.
    EXPECT_TRUE(modFSO::DeleteFile(path("nothing"), true));

    const QString ro = path("ro.sp");
    modFSO::CreateTextFile(ro, "x");
    platform::setReadOnly(ro, true);
    // With false as its second argument, deleting a read-only file throws and leaves the file; the
    // call with the default removes it.
    EXPECT_THROW(modFSO::DeleteFile(ro, false), TAVROError);
    EXPECT_TRUE(QFile::exists(ro));
    EXPECT_TRUE(modFSO::DeleteFile(ro));
    EXPECT_FALSE(QFile::exists(ro));

    // Reading with DeleteAfter removes a read-only file too.
    modFSO::CreateTextFile(ro, "y");
    platform::setReadOnly(ro, true);
    EXPECT_EQ(modFSO::ReadTextFile(ro, true), "y");
    EXPECT_FALSE(QFile::exists(ro));
}

TEST_F(FSO, FoldersAndErrors)
{
    const QString sub = path("sub");
    EXPECT_FALSE(modFSO::FolderExists(sub));
    modFSO::CreateFolderIfMissing(sub);
    EXPECT_TRUE(modFSO::FolderExists(sub));
    modFSO::CreateFolderIfMissing(sub); // already there: nothing happens
    EXPECT_TRUE(modFSO::FolderExists(sub));
    // A closing separator names the same last level.
    for (const char* given : {"slash/", "slashes//"}) {
        SCOPED_TRACE(given);
        // A path ending in one or two separators still creates the folder it names.
        modFSO::CreateFolderIfMissing(path(given));
        EXPECT_TRUE(QFileInfo(path(given)).isDir());
    }

    try {
        // Folders are made one level deep only: a missing parent gives error 76 from modFSO, and
        // the parent is not created either.
        modFSO::CreateFolderIfMissing(path("a/b"));
        FAIL() << "a missing parent folder must fail";
    } catch (const TAVROError& e) {
        EXPECT_EQ(e.number(), 76);
        EXPECT_EQ(e.source(), "modFSO");
    }
    EXPECT_FALSE(modFSO::FolderExists(path("a")));

    // Writing into a folder that does not exist throws.
    EXPECT_THROW(modFSO::WriteTextFile(path("no/such/file.sql"), "x"), TAVROError);

    // An empty path is neither a file nor a folder, and each check is false for an entry of the
    // other kind.
    EXPECT_FALSE(modFSO::FileExists(""));
    EXPECT_FALSE(modFSO::FolderExists(""));
    EXPECT_FALSE(modFSO::FileExists(sub));
    EXPECT_FALSE(modFSO::FolderExists(path("ro.sp")));
}

TEST(FSOPaths, TempFolderAndTrailingSeparator)
{
    const QString temp = modFSO::GetTempFolder();
    // The temporary folder ends in exactly one separator.
    EXPECT_TRUE(temp.endsWith('/'));
    EXPECT_FALSE(temp.endsWith("//"));
    EXPECT_TRUE(QDir(temp).exists());

    // Several closing separators fold into one, the root stays "/", and an empty path stays empty.
    EXPECT_EQ(modFSO::WithTrailingSeparator("/tmp/x"), "/tmp/x/");
    EXPECT_EQ(modFSO::WithTrailingSeparator("/tmp/x//"), "/tmp/x/");
    EXPECT_EQ(modFSO::WithTrailingSeparator("/"), "/");
    EXPECT_EQ(modFSO::WithTrailingSeparator(""), "");
}

// A text file on a full disk: the error says why and the old text stays whole
// (a settings file of the generators among them).
TEST(FSOFullDisk, AFailedWriteKeepsTheOldText)
{
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const QString file = disk.filePath("Demo_documents.xml");
    modFSO::WriteTextFile(file, "<old/>");
    disk.fill();
    try {
        // 64 KiB of text is written after fill(), so the write runs out of space.
        modFSO::WriteTextFile(file, QString(64 * 1024, u'n'));
        FAIL() << "a full disk must fail the write";
    } catch (const TAVROError& e) {
        EXPECT_EQ(e.number(), 75);
        // The description is the path, a colon and the system's text for the failure.
        EXPECT_EQ(e.description(), file + ": No space left on device");
    }
    EXPECT_EQ(modFSO::ReadTextFile(file), "<old/>");
    // No temporary file is left beside the kept one.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList{"Demo_documents.xml"});
}

// A text written in pieces: the same bytes as written whole, in every encoding,
// the byte-order mark once; the file named changes only on Commit.
TEST_F(FSO, TextWrittenInPiecesIsTheTextWrittenWhole)
{
    using platform::TextEncoding;
    struct Case {
        const char* what;
        QString text;
        QList<TextEncoding> encodings;
    };
    // Every text is tried in all five encodings, except the two whose characters lie outside code
    // page 1252, which use only the Unicode ones.
    const QList<TextEncoding> all = {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16Le,
                                     TextEncoding::Utf16Be, TextEncoding::Windows1252};
    const QList<TextEncoding> unicode = {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16Le,
                                         TextEncoding::Utf16Be};
    const Case cases[] = {
        {"ASCII with line ends", QStringLiteral("SELECT 1\r\nGO\r\n\tx\n"), all},
        {"code page letters", QString::fromUtf8("Grüße, naïve café, Ærø, €uro ‘quotes’\r\n"), all},
        {"empty", QString(), all},
        {"long runs of ASCII between others",
         QString::fromUtf8("SELECT N'€ü' FROM dbo.Orders WHERE Note = 'Ærø' -- checked\r\n").repeated(20), all},
        {"beyond the code page, a pair", QString::fromUtf8("N'日本' \xF0\x9F\x98\x80 ü\r\n"), unicode},
        {"halves of a pair", QStringView(u"a\xD83D" u"b\xDE00" u"c\xD83D").toString(), unicode},
    };
    for (const Case& k : cases) {
        for (const TextEncoding encoding : k.encodings) {
            SCOPED_TRACE(std::string(k.what) + " / " + std::to_string(int(encoding)));
            const QString whole = path("whole.sql"), pieces = path("pieces.sql");
            modFSO::WriteTextFile(whole, k.text, encoding);
            modFSO::WriteTextFile(pieces, "old");
            {
                modFSO::TextFileWriter out(pieces, encoding);
                // Pieces of 1, 2, 3, ... characters, never inside a pair.
                for (qsizetype at = 0, size = 1; at < k.text.size(); ++size) {
                    qsizetype take = std::min(size, k.text.size() - at);
                    if (k.text[at + take - 1].isHighSurrogate() && at + take < k.text.size() &&
                        k.text[at + take].isLowSurrogate())
                        ++take;
                    out.Write(QStringView(k.text).mid(at, take));
                    at += take;
                }
                // Before Commit the named file still holds its old bytes.
                EXPECT_EQ(bytes(pieces), "old");
                out.Commit();
            }
            // The same bytes as the whole write means the byte-order mark appears once, not once
            // per piece.
            EXPECT_EQ(bytes(pieces), bytes(whole));
        }
    }
    // Only the two named files remain, so the writer leaves no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"pieces.sql", "whole.sql"}));
}

// A write that fails midway, a character the code page lacks, a writer gone without
// Commit: the old file stays whole, no temporary file stays, and no later call
// reports the file as written.
TEST_F(FSO, TextWrittenInPiecesFailsWhole)
{
    const QString p = path("all.sql");
    const QString piece(4096, u'x');
    // The lambda below captures nothing, and a static local is the counter it can still reach.
    static int writesLeft;
    // The replacement passes each write through while writesLeft is above zero, then fails with
    // ENOSPC.
    platform::setWriteCallForTesting([](int fd, const void* data, size_t size) -> ssize_t {
        if (writesLeft-- > 0)
            return ::write(fd, data, size);
        errno = ENOSPC;
        return -1;
    });
    // A shared_ptr built from nullptr still calls its deleter, so the real write call comes back
    // when the test ends, even after a failed assertion.
    const std::shared_ptr<void> restore(nullptr, [](void*) { platform::setWriteCallForTesting(nullptr); });
    struct Case {
        const char* what;
        int writes;
        platform::TextEncoding encoding;
        QString last;
        bool commit;
        long number;
    };
    // The first case lets two writes through and fails the third with 75. The second allows 99
    // writes but still expects 75, because its last piece holds characters outside code page 1252.
    // The third never commits and expects no error at all.
    const Case cases[] = {
        {"the disk fills after two pieces", 2, platform::TextEncoding::Utf8, piece, true, 75},
        {"a character the code page lacks", 99, platform::TextEncoding::Windows1252, QStringLiteral("日本"), true, 75},
        {"no Commit", 99, platform::TextEncoding::Utf8, piece, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // One write is enough to lay down the old text before the case's own limit applies.
        writesLeft = 1;
        modFSO::WriteTextFile(p, "kept");
        writesLeft = k.writes;
        long raised = 0;
        {
            modFSO::TextFileWriter out(p, k.encoding);
            try {
                out.Write(piece);
                out.Write(piece);
                out.Write(k.last);
                if (k.commit)
                    out.Commit();
            } catch (const TAVROError& e) {
                raised = e.number();
                EXPECT_TRUE(e.description().startsWith(p + ": ")) << e.description().toStdString();
            }
            EXPECT_EQ(raised, k.number);
            if (raised) {
                // Once a write has failed, the writer refuses both Commit and any further Write.
                EXPECT_THROW(out.Commit(), TAVROError);
                EXPECT_THROW(out.Write(piece), TAVROError);
            }
        }
        // In every case, including a writer destroyed without Commit, the old text stays and no
        // temporary file remains.
        EXPECT_EQ(bytes(p), "kept");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"all.sql"});
    }
}

TEST_F(FSO, TextWrittenInPiecesKeepsTheReadOnlyAttribute)
{
    const QString ro = path("ro.sql");
    modFSO::WriteTextFile(ro, "old");
    ASSERT_TRUE(platform::setReadOnly(ro, true));
    modFSO::TextFileWriter out(ro);
    out.Write(u"new ");
    out.Write(u"text");
    out.Commit();
    EXPECT_EQ(bytes(ro), "new text");
    EXPECT_TRUE(platform::isReadOnly(ro));
}

// A long file is read as its text whatever sequence its blocks end inside; one that
// is not valid UTF-8 still as code page 1252, one with a byte-order mark by the mark.
TEST_F(FSO, LongFilesAreReadAsTheirText)
{
    // Each line mixes sequences of two, three and four bytes, and the body repeats it to about 5
    // MiB.
    const QByteArray line = QString::fromUtf8("Grüße 日本 \xF0\x9F\x98\x80 x\r\n").toUtf8();
    const QByteArray body = line.repeated(5 * (1 << 20) / line.size());
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;
    };
    QList<Case> cases;
    // Prefixes of zero to three bytes shift every sequence against the block boundaries, so blocks
    // end inside each byte of a sequence.
    for (const QByteArray& shift : {QByteArray(), QByteArray("a"), QByteArray("ab"), QByteArray("abc")})
        cases.append({"UTF-8, blocks ending at each byte of a sequence", shift + body, QString::fromUtf8(shift + body)});
    QByteArray latin = body;
    // A single byte that is not valid UTF-8 makes the whole file read as code page 1252.
    latin[latin.size() - 3] = char(0xE9); // a lone 1252 letter near the end
    cases.append({"not UTF-8", latin, platform::fromWindows1252(latin)});
    QByteArray cut = body;
    // Dropping the last byte and appending two leading bytes leaves the file ending in an
    // incomplete sequence.
    cut.chop(1); // the file ends inside a sequence
    cut.append("\xF0\x9F");
    cases.append({"ends inside a sequence", cut, platform::fromWindows1252(cut)});
    // The mark is removed and the rest is read as UTF-8.
    cases.append({"marked", "\xEF\xBB\xBF" + body, QString::fromUtf8(body)});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString p = path("long.sql");
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(k.bytes);
        f.close();
        const QString read = modFSO::ReadTextFile(p);
        EXPECT_EQ(read.size(), k.text.size());
        // The sizes are compared first, and then the texts with a plain ==, so a failure does not
        // print two multi-megabyte texts.
        EXPECT_TRUE(read == k.text);
    }
}
