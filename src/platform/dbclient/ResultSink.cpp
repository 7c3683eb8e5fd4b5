#include "platform/dbclient/ResultSink.h"

namespace dbclient {

void replay(const BatchResult& result, ResultSink& sink)
{
    for (const ResultItem& item : result.items) {
        if (sink.stopped())
            return;
        if (item.kind != ResultItem::Kind::Rows) {
            sink.item(item);
            continue;
        }
        ResultItem header;
        header.kind = ResultItem::Kind::Rows;
        header.rows = Recordset(item.rows.columns(), {});
        sink.item(header);
        for (const QVariantList& row : item.rows.rows()) {
            if (sink.stopped())
                return;
            sink.row(row);
        }
    }
}

} // namespace dbclient
