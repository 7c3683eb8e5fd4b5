#include "FakeObject.h"

#include "core/TAVROError.h"
#include "docgen/DocGenModules.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(DocGenModules, AddAndRemoveKeepIndexEqualToPosition)
{
    DocGenModules list;
    EXPECT_EQ(list.Add()->Index(), 1);
    list.Item(1)->setName("a");
    list.Add()->setName("b");
    list.Add()->setName("c");
    list.Remove(2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1)->Name(), "a");
    EXPECT_EQ(list.Item(1)->Index(), 1);
    EXPECT_EQ(list.Item(2)->Name(), "c");
    EXPECT_EQ(list.Item(2)->Index(), 2);
}

TEST(DocGenModules, IndexOutOfRangeRaisesAndChangesNothing)
{
    DocGenModules list;
    list.Add();
    EXPECT_THROW(list.Item(0), TAVROError);
    EXPECT_THROW(list.Item(2), TAVROError);
    EXPECT_THROW(list.Remove(2), TAVROError);
    EXPECT_EQ(list.Count(), 1);
}

TEST(DocGenFile, FileNameSplitsIntoPathNameAndExtension)
{
    struct Case {
        QString fileName, path, name, extension;
    } cases[] = {
        {"/src/form1.txt", "/src/", "form1.txt", "txt"},
        {"/src/archive.tar.gz", "/src/", "archive.tar.gz", "gz"},
        {"/dir.old/file", "/dir.old/", "file", ""},
        {"bare.bas", "", "bare.bas", "bas"},
        {"/src/", "/src/", "", ""},
    };
    for (const Case& c : cases) {
        DocGenFile f;
        f.setFileName(c.fileName);
        EXPECT_EQ(f.Path(), c.path) << qPrintable(c.fileName);
        EXPECT_EQ(f.Name(), c.name) << qPrintable(c.fileName);
        EXPECT_EQ(f.Extenstion(), c.extension) << qPrintable(c.fileName);
    }
}

TEST(DocGenFiles, NamesAreUniqueIgnoringCaseOnly)
{
    DocGenFiles files;
    files.Add("/src/a.txt");
    EXPECT_TRUE(files.FileExitst("/SRC/A.TXT"));
    EXPECT_FALSE(files.FileExitst("/src//a.txt"));
    EXPECT_THROW(files.Add("/Src/A.txt"), TAVROError);
    EXPECT_EQ(files.Count(), 1);
    files.Clear();
    EXPECT_FALSE(files.FileExitst("/src/a.txt"));
    EXPECT_NO_THROW(files.Add("/src/a.txt"));
}

std::shared_ptr<DocGenFileFound> add(DocGenFile& f, qint32 line, qint32 pos)
{
    auto r = f.AddFoundDetails();
    r->setFoundAt(line);
    r->setCharPosiInContent(pos);
    return r;
}

TEST(DocGenFile, GetNextWalksByLineAndPositionAndSkipsEqualPairs)
{
    DocGenFile f;
    add(f, 5, 80);
    add(f, 2, 10);
    auto first = add(f, 5, 60);
    auto second = add(f, 5, 60);
    QList<std::pair<qint32, qint32>> walk;
    QList<std::shared_ptr<DocGenFileFound>> records;
    for (auto r = f.FoundDetailsGetNext(0, 0); r; r = f.FoundDetailsGetNext(r->FoundAt(), r->CharPosiInContent())) {
        walk.append({r->FoundAt(), r->CharPosiInContent()});
        records.append(r);
    }
    EXPECT_EQ(walk, (QList<std::pair<qint32, qint32>>{{2, 10}, {5, 60}, {5, 80}}));
    EXPECT_EQ(records[1], first);
    EXPECT_NE(records[1], second);
    EXPECT_EQ(f.FoundCount(), 4);
}

TEST(DocGenFile, DistinctObjectsByIdentityAndClearForgetsAll)
{
    DocGenFile f;
    auto a = FakeObject::make("x");
    auto b = FakeObject::make("x");
    f.AddFoundUnique(a);
    f.AddFoundUnique(a);
    EXPECT_EQ(f.FoundUniqueCount(), 1);
    f.AddFoundUnique(b);
    EXPECT_EQ(f.FoundUniqueCount(), 2);
    EXPECT_EQ(f.FoundUnique(2), b);
    EXPECT_THROW(f.FoundUnique(3), TAVROError);
    add(f, 1, 1);
    f.FoundClear();
    EXPECT_EQ(f.FoundCount(), 0);
    EXPECT_EQ(f.FoundUniqueCount(), 0);
    EXPECT_EQ(f.FoundDetailsGetNext(0, 0), nullptr);
}

} // namespace
