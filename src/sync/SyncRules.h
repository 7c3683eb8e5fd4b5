#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The rules of the synchronisation windows that need no window: the record
// and row formats, the percentage of the progress texts, the direction of a
// row and its arrow keys, the blocks of neighbouring rows and the operation a
// row's state and direction stand for.
namespace SyncRules {

// The state of a results row.
enum SyncRowState : qint32 { RowOnlyInSQL = 1, RowOnlyInVSS = 2, RowDiffers = 3 };
// The side a row's change is made on; 0 no change.
enum SyncDirection : qint32 { DirectionNone = 0, DirectionSQL = 1, DirectionVSS = 2 };
// Where a row stands in a block of equal neighbours.
enum ConnectorPosition : qint32 { NoBlock = 0, BlockFirst = 1, BlockInner = 2, BlockLast = 3 };

// One out-of-sync object: fields 1 to 7 (field 0 empty), as the run hands
// them to the results window.
using SyncRecord = QStringList;
SyncRecord MakeSyncRecord(const QString& DBID, const QString& ObjectType, const QString& InSQL, const QString& InVSS,
                          const QString& Differ, const QString& DisplayName, const QString& TypeDisplayName);

// "owner.name", or the name alone without an owner.
QString DisplayName(const QString& owner, const QString& name);

// The record of an object by its sides and whether its texts differ; empty
// when it needs none (in sync, or on neither side).
SyncRecord Classify(bool inSQL, bool inVSS, bool differ, const QString& DBID, const QString& ObjectType,
                    const QString& displayName, const QString& typeDisplayName);
// The row state of a record: field 4 "0" only in SQL Server, else field 3 "0"
// only in the store, else both.
qint32 RowStateOf(const SyncRecord& record);

// current of total in whole percent, a half going to the even neighbour.
qint32 Percent(qint64 current, qint64 total);

// The direction a tag stands for: "NRM" none, else the second ":" field "L"
// SQL Server and anything else the store.
qint32 DirectionFromTag(const QString& tag);
QString GetRowSideLetter(qint32 direction);
QString GetRowColourSuffix(qint32 direction);
QString GetRowConnectorSuffix(qint32 direction, qint32 position);
QString GetRowActionKey(qint32 direction, qint32 state);
QString GetRowImageKey(qint32 state, qint32 direction, qint32 position);

// The 49 keys of the arrow pictures in stored order; "NRM" first.
const QStringList& SyncImageKeys();

// The connector position of every row (same length as the inputs).
QList<qint32> ConnectorPositions(const QList<qint32>& states, const QList<qint32>& directions);

// The direction a click gives: 0 to 1 to 2; from 2 back to 0, or to 1 with the right button.
qint32 NextDirection(qint32 old, bool rightButton);
// The rows (0-based, first and last) a click on row k changes: the row alone,
// or with the right button its run of neighbours of the same state and direction.
std::pair<qsizetype, qsizetype> ClickedRun(const QList<qint32>& states, const QList<qint32>& directions, qsizetype k,
                                           bool rightButton);

// The object operation of a row: its member name ("SyncAdd", "SyncRemove",
// "SyncChange") and side code; an empty name for direction 0 or a pair
// outside the table.
struct SyncOperation {
    QString member;
    qint32 side = 0;
};
SyncOperation OperationFor(qint32 state, qint32 direction);

} // namespace SyncRules
