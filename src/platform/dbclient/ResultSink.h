#pragma once

// A batch's results handed over as the server produces them, for a client that
// shows rows while the rest are still being read.

#include "platform/dbclient/Results.h"

namespace dbclient {

class ResultSink {
public:
    virtual ~ResultSink() = default;

    // Every message and row count in order, and the start of each row set: an
    // item of Kind::Rows carrying the columns and no rows. The rows of that set
    // follow through row(); the set ends with the next item or the batch.
    virtual void item(const ResultItem& item) = 0;
    virtual void row(QVariantList row) = 0;

    // Asked between rows: true makes the server stop reading and end the batch
    // at once; nothing more is handed over.
    virtual bool stopped() const { return false; }
};

// Hands a whole result to the sink in the order a streaming server would.
void replay(const BatchResult& result, ResultSink& sink);

} // namespace dbclient
