/*
 * Checks MainImageList: its fixed key order, case-insensitive index lookup, and that every key's
 * image file exists, renders at 16 and 32 px, and differs from every other key's 16 px image.
 * Images are rendered through iconForKey and converted to ARGB32, so pixel counts and byte
 * comparisons all read one known layout.
 */
#include "widgets/images/MainImageList.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// The image list order the menus, toolbars and the tree rely on, position 1 first.
const char* const kExpectedOrder =
    "NEW;STOREDPROCEDURES;STOREDPROCEDURE:NEW;STOREDPROCEDURE;STOREDPROCEDURE:VSSBROKEN;"
    "STOREDPROCEDURE:SQLBROKEN;STOREDPROCEDURE:CHECKEDIN;STOREDPROCEDURE:CHECKEDINOUT;"
    "STOREDPROCEDURE:CHECKEDOUT;TABLES;TABLE;USERDEFINEDFUNCTIONS;USERDEFINEDFUNCTION:NEW;"
    "USERDEFINEDFUNCTION;USERDEFINEDFUNCTION:VSSBROKEN;USERDEFINEDFUNCTION:SQLBROKEN;"
    "USERDEFINEDFUNCTION:CHECKEDIN;USERDEFINEDFUNCTION:CHECKEDINOUT;USERDEFINEDFUNCTION:CHECKEDOUT;"
    "VIEWS;VIEW:NEW;VIEW;VIEW:VSSBROKEN;VIEW:SQLBROKEN;VIEW:CHECKEDIN;VIEW:CHECKEDINOUT;"
    "VIEW:CHECKEDOUT;TRIGGERS;TRIGGER:NEW;TRIGGER;TRIGGER:VSSBROKEN;TRIGGER:SQLBROKEN;"
    "TRIGGER:CHECKEDIN;TRIGGER:CHECKEDINOUT;TRIGGER:CHECKEDOUT;TRIGGER:INSERT;TRIGGER:UPDATE;"
    "TRIGGER:DELETE;FIELD;FIELDDATA;SYNC:ADDVSS;SYNC:REMOVEVSS;SYNC:ADDSQL;SYNC:REMOVESQL;SYNC;"
    "SYNC:NONE;SYNC:SQL;SYNC:VSS;DIFFERENCE;OWNER;CHECKEDOUTBY;PERMISSIONS;PERMISSION:USER;"
    "PERMISSION:ROLE;PERMISSION:NONE;PERMISSION:GRANT;PERMISSION:OWNER;PERMISSION:DENY;REFRESH;"
    "VSS:GETLATESTVERSION;VSS:CHECKOUT;VSS:CHECKIN;VSS:UNDOCHECKOUT;VSS:HISTORY;EDIT:OPENFILE;"
    "EDIT:SAVEFILE;EDIT:TEST;DESCRIPTION;SEARCH:FIND;EDIT:UNDO;EDIT:REDO;EDIT:CUT;EDIT:COPY;"
    "EDIT:PASTE;OPTIONS;SQLQUERY;SQLQUERY:PARSE;SQLQUERY:EXECUTE;SQLQUERY:PANEL;HELP;SPACER;"
    "RENAME;EDIT;DELETE";

// Counts only fully opaque pixels; antialiased edges with partial alpha are not counted.
int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    return count;
}

bool anyPixelVisible(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

QImage render(const QString& key, int size)
{
    // The conversion fixes the pixel layout, which the raw-byte comparison of images relies on.
    return MainImageList::iconForKey(key).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(MainImageList, KeysAreTheEightyFourInImageListOrder)
{
    const QStringList expected = QString::fromLatin1(kExpectedOrder).split(QLatin1Char(';'));
    // Guards the literal itself before comparing it with the list.
    ASSERT_EQ(expected.size(), 84);
    EXPECT_EQ(MainImageList::Keys(), expected);
}

TEST(MainImageList, GetIconIndexFindsTheKeyInAnyCase)
{
    struct Case {
        const char* key;
        bool zeroBased;
        qint32 expected;
    };
    const Case cases[] = {
        {"edit:undo", false, 70},
        {"edit:undo", true, 69},
        {"NEW", false, 1},
        {"NEW", true, 0},
        {"StoredProcedure:NEW", false, 3},
        {"Delete", true, 83},
        {"SPACER", false, 81},
        {"-", false, -1},  // the name of an unregistered icon
        {"-", true, -1},
        {"", false, -1},
        {"EDIT:UND", false, -1},
        {" NEW", true, -1},
    };
    // Positions count from 1 unless zeroBased, which subtracts one: EDIT:UNDO is 70 or 69. Only a
    // whole key matches, untrimmed, so a prefix or a leading space gives -1 in both modes.
    for (const Case& c : cases)
        EXPECT_EQ(MainImageList::GetIconIndex(QString::fromLatin1(c.key), c.zeroBased), c.expected)
            << c.key << " zeroBased=" << c.zeroBased;
}

TEST(MainImageList, GetIconIndexTakesTheFirstOfEqualKeys)
{
    const QStringList keys{"A", "Dup", "x", "DUP"};
    // Dup at position 2 and DUP at 4 both match; the first wins, giving 2, or 1 zero-based. An
    // empty list gives -1.
    EXPECT_EQ(MainImageList::GetIconIndex(keys, "dup", false), 2);
    EXPECT_EQ(MainImageList::GetIconIndex(keys, "DUP", true), 1);
    EXPECT_EQ(MainImageList::GetIconIndex(keys, "y", true), -1);
    EXPECT_EQ(MainImageList::GetIconIndex(QStringList{}, "A", false), -1);
}

TEST(MainImageList, UnknownKeysHaveNoImage)
{
    // Unknown keys give a null icon and an empty path; known keys are found in any case.
    EXPECT_TRUE(MainImageList::iconForKey("-").isNull());
    EXPECT_TRUE(MainImageList::iconForKey("").isNull());
    EXPECT_TRUE(MainImageList::ImagePath("NOSUCHKEY").isEmpty());
    EXPECT_FALSE(MainImageList::iconForKey("vss:checkin").isNull());
    EXPECT_EQ(MainImageList::ImagePath("vss:checkin"), MainImageList::ImagePath("VSS:CHECKIN"));
}

TEST(MainImageList, EveryKeyRendersAt16And32Pixels)
{
    for (const QString& key : MainImageList::Keys()) {
        SCOPED_TRACE(key.toStdString());
        // ASSERT ends the whole test at the first missing file.
        ASSERT_TRUE(QFile::exists(MainImageList::ImagePath(key)));
        for (int size : {16, 32}) {
            const QImage image = render(key, size);
            ASSERT_FALSE(image.isNull()) << size;
            EXPECT_EQ(image.size(), QSize(size, size));
            // SPACER must be fully transparent; every other image needs at least as many opaque
            // pixels as its side, 16 or 32.
            if (key == QLatin1String("SPACER"))
                EXPECT_FALSE(anyPixelVisible(image)) << size;
            else
                EXPECT_GE(opaquePixels(image), size) << size;  // more than a stray dot
        }
    }
}

TEST(MainImageList, DifferentKeysLookDifferentAt16Pixels)
{
    QHash<QByteArray, QString> seen;
    for (const QString& key : MainImageList::Keys()) {
        const QImage image = render(key, 16);
        // The raw ARGB32 bytes serve as the hash key, so equal bytes mean identical images.
        const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        const auto it = seen.constFind(bits);
        // gtest streams the message only on failure, so it is dereferenced only when a match was
        // found.
        EXPECT_TRUE(it == seen.constEnd()) << key.toStdString() << " looks like " << it->toStdString();
        seen.insert(bits, key);
    }
}
