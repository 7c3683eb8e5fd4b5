// The T-SQL scanner: tokens, batches split at GO, object names.

#include "FuzzSupport.h"

#include "core/modParser.h"

using namespace modParser;

namespace {

// Tokens use 1-based positions, come in order and may leave gaps but never overlap; end() - 1 <=
// size keeps each token inside the text.
void checkTokens(const SQLTokenList& list)
{
    const qsizetype size = list.text().size();
    // Starting at 1 means the first token may not start before position 1.
    qint32 previousEnd = 1;
    for (const SQLToken& t : list) {
        FUZZ_CHECK(t.start >= 1 && t.length >= 0);
        FUZZ_CHECK(t.start >= previousEnd);
        FUZZ_CHECK(t.end() - 1 <= size);
        FUZZ_CHECK(t.kind >= tkCode && t.kind <= tkString);
        previousEnd = t.end();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString sql = fuzz::text(data, size);

    checkTokens(Tokenize(sql, true));
    checkTokens(Tokenize(sql, false));

    const QStringList batches = SplitBatches(sql);
    // SplitBatches always yields an empty first element, which is why batch loops elsewhere start
    // at index 1.
    FUZZ_CHECK(!batches.isEmpty() && batches.first().isEmpty());
    (void)modSQLQuery::SplitSQLBatches(sql);

    static const ObjectKeywordPatterns procedure{{"CREATE", "PROC"}, {"CREATE", "PROCEDURE"}};
    static const ObjectKeywordPatterns trigger{{"CREATE", "TRIGGER"}};
    // Results are discarded; these calls only need to return without crashing on any text.
    for (const ObjectKeywordPatterns* p : {&procedure, &trigger}) {
        (void)FindObjectName(*p, sql);
        QString oldName;
        (void)ReplaceObjectName(*p, sql, QStringLiteral("[dbo].[Renamed]"), oldName);
    }
    (void)ReplaceFirstKeyword(sql, QStringLiteral("CREATE"), QStringLiteral("ALTER"));

    (void)IsBlankSQL(sql);
    // Trimming blanks at both ends must leave text that SQLTextEquals still takes as equal with
    // both flags set; with both flags clear, the text must at least equal itself.
    const QString trimmed = TrimTrailingBlanks(TrimLeadingBlanks(sql));
    FUZZ_CHECK(SQLTextEquals(sql, trimmed, true, true));
    FUZZ_CHECK(SQLTextEquals(sql, sql, false, false));
    return 0;
}
