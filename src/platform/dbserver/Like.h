#pragma once

// LIKE read once for many rows, and the range of texts under the collation that
// a pattern's fixed start lets through, for an index to seek.

#include <QString>

#include <memory>
#include <optional>
#include <string_view>

namespace dbserver {

// A LIKE pattern read once and matched against many texts, as likeMatch matches them. A plain
// start, end or part ('abc%', '%abc', '%abc%' of ASCII) is matched on ASCII text without the
// general walk.
class LikePattern {
public:
    LikePattern(const QString& pattern, QChar escape);
    ~LikePattern();
    LikePattern(const LikePattern&) = delete;
    LikePattern& operator=(const LikePattern&) = delete;

    QChar escape() const;
    bool matches(QStringView text) const;
    // The same over UTF-8 text, as SQLite holds it.
    bool matchesUtf8(std::string_view text) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The texts a pattern's fixed start allows, under the collation: every text the pattern matches
// compares at or after `low` and, where `high` is set, before it. nullopt when the pattern starts
// with a wildcard.
struct LikeRange {
    QString low;
    std::optional<QString> high;
};
std::optional<LikeRange> likeRange(QStringView pattern, QChar escape);

} // namespace dbserver
