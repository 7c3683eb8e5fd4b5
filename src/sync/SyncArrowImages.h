#pragma once

#include <QPixmap>
#include <QString>

// The keyed image list of the results window's arrow column: 49 pictures of
// 65 x 20 pixels under the keys of SyncRules::SyncImageKeys, "NRM" first.
namespace SyncArrowImages {

constexpr int Width = 65;
constexpr int Height = 20;

// 1-based index of the key; -1 when absent.
int IndexOf(const QString& key);
// The picture of a 1-based index; a null pixmap outside the list.
QPixmap Picture(int index);

} // namespace SyncArrowImages
