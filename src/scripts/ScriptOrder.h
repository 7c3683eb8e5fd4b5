#pragma once

#include <QList>
#include <QString>

// The order in which a script creates and drops its objects: an object is
// created after every object its text names, and dropped before them.
namespace ScriptOrder {

struct Item {
    QString owner;
    QString name;
    QString text; // the text the object is created from; "" when unknown
};

// For each item, the other items its text names (comments and strings left
// out). A two-part name must match owner and name; a one-part name matches the
// item of the naming object's owner, else that of dbo. Letter case is ignored.
QList<QList<int>> References(const QList<Item>& items);

// Indexes of the items, each after the items it references. Of the items that
// may come next the first in the given order comes first; within a cycle the
// given order decides for the rest.
QList<int> CreateOrder(const QList<Item>& items);

// The same with every item before the items it references: the order to drop.
QList<int> DropOrder(const QList<Item>& items);

// Both orders from the items' References, read once.
QList<int> CreateOrder(const QList<QList<int>>& references);
QList<int> DropOrder(const QList<QList<int>>& references);

} // namespace ScriptOrder
