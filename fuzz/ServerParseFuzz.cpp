// The embedded server's parser on its own: any batch parses or fails with a
// server error.

#include "FuzzSupport.h"

#include "platform/dbserver/Parser.h"
#include "platform/dbserver/SqlError.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString sql = fuzz::text(data, size);
    try {
        dbserver::Parser(sql).parseBatch();
    } catch (const dbserver::SqlError&) {
    }
    try {
        (void)dbserver::Parser::parseObjectName(sql);
    } catch (const dbserver::SqlError&) {
    }
    try {
        (void)dbserver::Parser::parseExpression(sql);
    } catch (const dbserver::SqlError&) {
    }
    return 0;
}
