#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// The main window's master image list: 84 images, each under a key, in a fixed
// order. Menus, toolbars and the context panel address them by zero-based
// position, the tree and the document windows by one-based position.
namespace MainImageList {

// The keys in image-list order (position 1 is the first entry).
const QStringList& Keys();

// The resource path of the SVG drawn for Key (any case); "" for an unknown key.
QString ImagePath(const QString& Key);

// The image under Key (any case); a null icon for an unknown key such as "-".
QIcon iconForKey(const QString& Key);

// The position of the first key of Keys equal to Key ignoring case, one-based,
// or zero-based when ZeroBased is set; -1 when no key matches.
qint32 GetIconIndex(const QStringList& Keys, const QString& Key, bool ZeroBased);

// The same over the main image list.
qint32 GetIconIndex(const QString& Key, bool ZeroBased);

} // namespace MainImageList
