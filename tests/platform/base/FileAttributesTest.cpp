/*
 * Checks that marking a file read-only clears exactly its three write bits and keeps the other
 * permission bits.
 */
#include "platform/base/FileAttributes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileAttributes, ReadOnlyMeansNoWriteBits)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("f");
    EXPECT_FALSE(platform::isReadOnly(p));
    // The file does not exist yet, so setting it read-only must fail.
    EXPECT_FALSE(platform::setReadOnly(p, true));
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Group write and owner execute are added so the test can see that every write bit is cleared
    // and the execute bit survives both calls.
    QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::WriteGroup | QFileDevice::ExeOwner);
    ASSERT_TRUE(platform::setReadOnly(p, true));
    EXPECT_TRUE(platform::isReadOnly(p));
    const auto perms = QFile::permissions(p);
    EXPECT_FALSE(perms & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_TRUE(perms & QFileDevice::ExeOwner); // other bits untouched
    ASSERT_TRUE(platform::setReadOnly(p, false));
    EXPECT_FALSE(platform::isReadOnly(p));
    EXPECT_TRUE(QFile::permissions(p) & QFileDevice::ExeOwner);
}
