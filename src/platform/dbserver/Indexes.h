#pragma once

// CREATE INDEX and DROP INDEX, CREATE and DROP STATISTICS, run as statements of kind Other.

#include "platform/dbserver/Ast.h"

#include <optional>

namespace dbserver {

struct CreateIndexStatement : OtherStatement {
    bool statistics = false; // CREATE STATISTICS: a sysindexes row without an index
    bool unique = false;
    std::optional<bool> clustered; // unset: nonclustered
    QString name;
    MultiName table;
    struct Key {
        QString column;
        bool descending = false;
    };
    std::vector<Key> keys;
    int fillFactor = 0;
    bool ignoreDupKey = false;
    bool dropExisting = false;
    bool noRecompute = false;
};

struct DropIndexStatement : OtherStatement {
    bool statistics = false; // DROP STATISTICS
    std::vector<MultiName> indexes; // table.index, with the table's owner and database if given
};

} // namespace dbserver
