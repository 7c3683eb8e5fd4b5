// Batches whose results go to a client's sink as the statements produce them:
// the rows of a SELECT leave one by one instead of being held until the batch
// ends.

#include "platform/dbserver/Session.h"

#include <utility>

namespace dbserver {

void EngineSession::streamBatch(const QString& sql, dbclient::ResultSink& sink)
{
    ResultSink to;
    to.item = [&sink](const dbclient::ResultItem& item) { sink.item(item); };
    to.row = [&sink](const QVariantList& row) { sink.row(row); };
    struct Restore {
        EngineSession& s;
        ResultSink sink;
        ~Restore()
        {
            s.m_sink = std::move(sink);
            s.m_sinkStopped = nullptr;
            s.m_sinkKeepsRows = false;
        }
    } restore{*this, std::exchange(m_sink, std::move(to))};
    m_sinkStopped = [&sink] { return sink.stopped(); };
    m_sinkKeepsRows = true;
    try {
        executeBatch(sql);
    } catch (const StopRequested&) {
        // The client wants nothing more: the batch ends where it stands.
    }
}

} // namespace dbserver
