#include "sync/SyncRules.h"

#include <cmath>

namespace SyncRules {

SyncRecord MakeSyncRecord(const QString& DBID, const QString& ObjectType, const QString& InSQL, const QString& InVSS,
                          const QString& Differ, const QString& DisplayName, const QString& TypeDisplayName)
{
    return {QString(), DBID, ObjectType, InSQL, InVSS, Differ, DisplayName, TypeDisplayName};
}

QString DisplayName(const QString& owner, const QString& name)
{
    return owner.isEmpty() ? name : owner + u'.' + name;
}

SyncRecord Classify(bool inSQL, bool inVSS, bool differ, const QString& DBID, const QString& ObjectType,
                    const QString& displayName, const QString& typeDisplayName)
{
    const QString one = QStringLiteral("1"), zero = QStringLiteral("0");
    if (inSQL && inVSS)
        return differ ? MakeSyncRecord(DBID, ObjectType, one, one, one, displayName, typeDisplayName) : SyncRecord();
    if (inVSS)
        return MakeSyncRecord(DBID, ObjectType, zero, one, zero, displayName, typeDisplayName);
    if (inSQL)
        return MakeSyncRecord(DBID, ObjectType, one, zero, zero, displayName, typeDisplayName);
    return {};
}

qint32 RowStateOf(const SyncRecord& record)
{
    if (record.value(4) == u"0")
        return RowOnlyInSQL;
    if (record.value(3) == u"0")
        return RowOnlyInVSS;
    return RowDiffers;
}

qint32 Percent(qint64 current, qint64 total)
{
    if (total == 0)
        return 0;
    // Whole numbers only: compare twice the remainder with the divisor.
    const qint64 scaled = current * 100;
    qint64 q = scaled / total;
    const qint64 r2 = (scaled % total) * 2;
    if (r2 > total || (r2 == total && (q % 2) != 0))
        ++q;
    return qint32(q);
}

qint32 DirectionFromTag(const QString& tag)
{
    if (tag == u"NRM")
        return DirectionNone;
    return tag.section(u':', 1, 1) == u"L" ? DirectionSQL : DirectionVSS;
}

QString GetRowSideLetter(qint32 direction)
{
    return direction == DirectionSQL ? QStringLiteral("L") : direction == DirectionVSS ? QStringLiteral("R") : QString();
}

QString GetRowColourSuffix(qint32 direction)
{
    return direction == DirectionSQL ? QStringLiteral(":R")
                                     : direction == DirectionVSS ? QStringLiteral(":G") : QString();
}

QString GetRowConnectorSuffix(qint32 direction, qint32 position)
{
    if (direction == DirectionNone)
        return {};
    switch (position) {
    case BlockFirst:
        return QStringLiteral(":LTR");
    case BlockInner:
        return QStringLiteral(":LR");
    case BlockLast:
        return QStringLiteral(":LBR");
    default:
        return {};
    }
}

QString GetRowActionKey(qint32 direction, qint32 state)
{
    if (direction != DirectionSQL && direction != DirectionVSS)
        return QStringLiteral("NRM");
    QString word;
    switch (state) {
    case RowOnlyInSQL:
        word = direction == DirectionSQL ? QStringLiteral("DEL") : QStringLiteral("ADD");
        break;
    case RowOnlyInVSS:
        word = direction == DirectionSQL ? QStringLiteral("ADD") : QStringLiteral("DEL");
        break;
    default:
        word = QStringLiteral("CNG");
        break;
    }
    return word + u':' + GetRowSideLetter(direction);
}

QString GetRowImageKey(qint32 state, qint32 direction, qint32 position)
{
    if (direction == DirectionNone)
        return QStringLiteral("NRM");
    QString key = GetRowActionKey(direction, state);
    if (position != NoBlock)
        key += GetRowColourSuffix(direction) + GetRowConnectorSuffix(direction, position);
    return key;
}

const QStringList& SyncImageKeys()
{
    static const QStringList keys = [] {
        QStringList k{QStringLiteral("NRM"),   QStringLiteral("ADD:L"), QStringLiteral("ADD:R"),
                      QStringLiteral("CNG:L"), QStringLiteral("CNG:R"), QStringLiteral("DEL:L"),
                      QStringLiteral("DEL:R")};
        const char* const bases[] = {"NRM", "DEL:R", "DEL:L", "CNG:R", "CNG:L", "ADD:R", "ADD:L"};
        for (const char* colour : {"G", "R"})
            for (const char* base : bases)
                for (const char* connector : {"LTR", "LR", "LBR"})
                    k << QStringLiteral("%1:%2:%3").arg(QLatin1String(base), QLatin1String(colour),
                                                        QLatin1String(connector));
        return k;
    }();
    return keys;
}

QList<qint32> ConnectorPositions(const QList<qint32>& states, const QList<qint32>& directions)
{
    const qsizetype n = states.size();
    QList<qint32> pos(n, NoBlock);
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && states[i] == states[i - 1] && directions[i] == directions[i - 1]) {
            pos[i] = BlockInner;
            if (pos[i - 1] == NoBlock)
                pos[i - 1] = BlockFirst;
        } else if (i > 0 && pos[i - 1] != NoBlock) {
            pos[i - 1] = BlockLast;
        }
        if (i == n - 1 && pos[i] == BlockInner)
            pos[i] = BlockLast;
    }
    return pos;
}

qint32 NextDirection(qint32 old, bool rightButton)
{
    if (old == DirectionNone)
        return DirectionSQL;
    if (old == DirectionSQL)
        return DirectionVSS;
    return rightButton ? DirectionSQL : DirectionNone;
}

std::pair<qsizetype, qsizetype> ClickedRun(const QList<qint32>& states, const QList<qint32>& directions, qsizetype k,
                                           bool rightButton)
{
    qsizetype first = k, last = k;
    if (rightButton) {
        for (qsizetype r = k - 1; r >= 0 && directions[r] == directions[k] && states[r] == states[k]; --r)
            first = r;
        for (qsizetype r = k + 1; r < states.size() && directions[r] == directions[k] && states[r] == states[k]; ++r)
            last = r;
    }
    return {first, last};
}

SyncOperation OperationFor(qint32 state, qint32 direction)
{
    if (direction != DirectionSQL && direction != DirectionVSS)
        return {};
    const qint32 side = direction == DirectionSQL ? 2 : 1;
    switch (state) {
    case RowOnlyInSQL:
        return {direction == DirectionSQL ? QStringLiteral("SyncRemove") : QStringLiteral("SyncAdd"), side};
    case RowOnlyInVSS:
        return {direction == DirectionSQL ? QStringLiteral("SyncAdd") : QStringLiteral("SyncRemove"), side};
    case RowDiffers:
        return {QStringLiteral("SyncChange"), side};
    default:
        return {};
    }
}

} // namespace SyncRules
