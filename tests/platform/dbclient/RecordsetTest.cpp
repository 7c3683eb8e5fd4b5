// Row sets read back what was put in, also across the blocks that hold a big
// result, and read null where a row was short.
#include "platform/dbclient/Results.h"

#include <gtest/gtest.h>

namespace {

std::vector<dbclient::Column> columnsOf(std::size_t width)
{
    std::vector<dbclient::Column> columns;
    for (std::size_t c = 0; c < width; ++c)
        columns.push_back({QStringLiteral("c%1").arg(c), QStringLiteral("int"), 0});
    return columns;
}

QVariant expected(std::size_t row, std::size_t column) { return qlonglong(row * 100 + column); }

void expectRows(const dbclient::Recordset& rs, std::size_t rows, std::size_t width, std::size_t filledRows)
{
    ASSERT_EQ(rs.RecordCount(), int(rows));
    ASSERT_EQ(rs.width(), width);
    std::size_t seen = 0;
    for (const dbclient::Recordset::Row row : rs.rows()) {
        ASSERT_EQ(std::size_t(row.size()), width);
        for (std::size_t c = 0; c < width; ++c) {
            const QVariant want = seen < filledRows ? expected(seen, c) : QVariant();
            ASSERT_EQ(row[int(c)], want) << "row " << seen << " column " << c;
            ASSERT_EQ(rs.value(seen, c), want);
        }
        ++seen;
    }
    EXPECT_EQ(seen, rows);
}

} // namespace

TEST(RecordsetTest, ValuesReadBackAcrossBlocks)
{
    // Widths and row counts that fill one block, end exactly on a block and
    // run over several (a block holds 16,384 values of whole rows).
    const struct {
        std::size_t width, rows;
    } cases[] = {{1, 0}, {1, 1}, {1, 16384}, {1, 16385}, {3, 5461}, {3, 5462}, {3, 20000}, {7, 7000}, {20000, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << " x " << k.rows);
        dbclient::Recordset::Values values(k.width);
        for (std::size_t r = 0; r < k.rows; ++r)
            for (std::size_t c = 0; c < k.width; ++c)
                values.next() = expected(r, c);
        expectRows(dbclient::Recordset::fromValues(columnsOf(k.width), std::move(values), k.rows), k.rows, k.width,
                   k.rows);

        std::vector<QVariantList> lists(k.rows);
        for (std::size_t r = 0; r < k.rows; ++r)
            for (std::size_t c = 0; c < k.width; ++c)
                lists[r] << expected(r, c);
        const dbclient::Recordset fromLists(columnsOf(k.width), lists);
        expectRows(fromLists, k.rows, k.width, k.rows);
        EXPECT_EQ(std::vector<QVariantList>(fromLists.rows()), lists);
    }
}

TEST(RecordsetTest, MissingValuesReadNull)
{
    // Fewer values than the rows need: the rest read null.
    dbclient::Recordset::Values values(2);
    for (std::size_t r = 0; r < 9000; ++r)
        for (std::size_t c = 0; c < 2; ++c)
            values.next() = expected(r, c);
    expectRows(dbclient::Recordset::fromValues(columnsOf(2), std::move(values), 9500), 9500, 2, 9000);

    // Short rows, and rows wider than the columns, as the lists gave them.
    const dbclient::Recordset rs(columnsOf(1), {{1, 2, 3}, {4}, {}});
    ASSERT_EQ(rs.width(), 3u);
    EXPECT_EQ(rs.row(0).toList(), (QVariantList{1, 2, 3}));
    EXPECT_EQ(rs.row(1).toList(), (QVariantList{4, QVariant(), QVariant()}));
    EXPECT_EQ(rs.row(2).toList(), (QVariantList{QVariant(), QVariant(), QVariant()}));

    // No columns at all.
    const dbclient::Recordset empty(columnsOf(0), {{}, {}});
    EXPECT_EQ(empty.RecordCount(), 2);
    EXPECT_TRUE(empty.row(1).isEmpty());
}
