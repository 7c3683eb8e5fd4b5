/*
 * Paints the arrow-column pictures: each key from SyncRules::SyncImageKeys is split into a word, a
 * side and optional frame fields, and drawn on a Width x Height tile. The whole list is painted
 * once, on the first Picture call, and kept from then on. IndexOf and Picture both use 1-based
 * positions in that same key list, so an index from IndexOf fetches the picture painted for that
 * key.
 */
#include "sync/SyncArrowImages.h"

#include "sync/SyncRules.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPolygon>

namespace SyncArrowImages {

namespace {

const QColor kTile(131, 147, 202);
const QColor kArrow(0, 255, 0);
const QColor kDelete(255, 0, 0);
const QColor kFrameGreen(43, 237, 55);
const QColor kFrameRed(234, 46, 55);

// A raised tile: lighter top edge, darker bottom edge.
void drawTile(QPainter& p)
{
    // The whole image is filled here, so no unset pixel of the ARGB image shows through.
    p.fillRect(0, 0, Width, Height, kTile);
    p.setPen(kTile.lighter(135));
    p.drawLine(0, 0, Width - 1, 0);
    p.setPen(kTile.darker(140));
    p.drawLine(0, Height - 1, Width - 1, Height - 1);
}

// An arrow across the tile pointing left or right.
void drawArrow(QPainter& p, bool left)
{
    const int y = Height / 2;
    // Left: the shaft runs from x=50 toward 14 and stops 5 pixels short at 19, the tip is at 10
    // and the base at x=20 with y±6. Right: the shaft runs from 14 to 45, the tip is at 54 and the
    // base at 44.
    const int tail = left ? 50 : 14, head = left ? 14 : 50;
    p.setPen(QPen(kArrow, 3));
    p.drawLine(tail, y, head + (left ? 5 : -5), y);
    p.setPen(Qt::NoPen);
    p.setBrush(kArrow);
    const int dir = left ? -1 : 1;
    p.drawPolygon(QPolygon({QPoint(head + dir * 4, y), QPoint(head - dir * 6, y - 6), QPoint(head - dir * 6, y + 6)}));
}

void drawPlus(QPainter& p, bool left)
{
    // The plus sits at the side the arrow points to: x=6 for left, 58 for right, with arms of 3
    // pixels.
    const int x = left ? 6 : Width - 7, y = Height / 2;
    p.setPen(QPen(kArrow, 2));
    p.drawLine(x - 3, y, x + 3, y);
    p.drawLine(x, y - 3, x, y + 3);
}

// A minus at the changing side and a double bar beside it.
void drawDelete(QPainter& p, bool left)
{
    const int y = Height / 2;
    p.setPen(QPen(kDelete, 2));
    // Left puts the minus at x=8 and bars at 20 and 24; right puts the minus at 56 and bars at 44
    // and 40.
    const int x = left ? 8 : Width - 9;
    p.drawLine(x - 4, y, x + 4, y);
    const int bar = left ? 20 : Width - 21;
    p.drawLine(bar, 4, bar, Height - 5);
    p.drawLine(bar + (left ? 4 : -4), 4, bar + (left ? 4 : -4), Height - 5);
}

void drawFrame(QPainter& p, const QString& colour, const QString& edges)
{
    // A colour field of "G" gives green and any other gives red. The edges field may hold any mix
    // of L, R, T and B.
    p.setPen(QPen(colour == u"G" ? kFrameGreen : kFrameRed, 2));
    p.setBrush(Qt::NoBrush);
    if (edges.contains(u'L'))
        p.drawLine(1, 0, 1, Height - 1);
    if (edges.contains(u'R'))
        p.drawLine(Width - 1, 0, Width - 1, Height - 1);
    if (edges.contains(u'T'))
        p.drawLine(0, 1, Width - 1, 1);
    if (edges.contains(u'B'))
        p.drawLine(0, Height - 1, Width - 1, Height - 1);
}

QPixmap paint(const QString& key)
{
    QImage img(Width, Height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawTile(p);
    const QStringList f = key.split(u':');
    const QString word = f.value(0);
    // Any second field other than "L", an empty one included, means right. A word other than ADD,
    // CNG or DEL draws only the tile.
    const bool left = f.value(1) == u"L";
    if (word == u"ADD") {
        drawArrow(p, left);
        drawPlus(p, left);
    } else if (word == u"CNG") {
        drawArrow(p, left);
    } else if (word == u"DEL") {
        drawDelete(p, left);
    }
    // Framed keys: base (one or two fields), colour, edges.
    if (f.size() >= 3) {
        p.setRenderHint(QPainter::Antialiasing, false);
        drawFrame(p, f.value(f.size() - 2), f.value(f.size() - 1));
    }
    p.end();
    return QPixmap::fromImage(img);
}

const QList<QPixmap>& pictures()
{
    // Built once, by the first call, from the whole key list; the pictures keep the order of the
    // keys.
    static const QList<QPixmap> list = [] {
        QList<QPixmap> out;
        for (const QString& key : SyncRules::SyncImageKeys())
            out << paint(key);
        return out;
    }();
    return list;
}

} // namespace

int IndexOf(const QString& key)
{
    const qsizetype i = SyncRules::SyncImageKeys().indexOf(key);
    // Found keys are shifted to 1-based, so the first key gives 1. A missing key gives -1, never
    // 0.
    return i < 0 ? -1 : int(i) + 1;
}

QPixmap Picture(int index)
{
    const QList<QPixmap>& list = pictures();
    // 0, negative numbers and anything past the last picture give a null pixmap.
    return index >= 1 && index <= list.size() ? list.at(index - 1) : QPixmap();
}

} // namespace SyncArrowImages
