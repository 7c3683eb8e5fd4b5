// Renders the whole image list into one PNG: per key its position, the image at
// 16 px on white and on a selected-row colour, the image at 32 px and the key.
// With --zoom the 16 px images are shown eight times enlarged instead, pixel for
// pixel, to check them on the grid.
#include "widgets/images/MainImageList.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: icon_contact_sheet OUT.png [--zoom]\n");
        return 2;
    }
    const bool zoom = args.contains(QStringLiteral("--zoom"));
    const QStringList& keys = MainImageList::Keys();

    const int columns = zoom ? 7 : 4;
    const int cellW = zoom ? 170 : 330;
    const int cellH = zoom ? 160 : 44;
    const int rows = static_cast<int>((keys.size() + columns - 1) / columns);
    QImage sheet(columns * cellW, rows * cellH, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setStyleStrategy(QFont::NoAntialias);  // fewer colours, smaller file
    p.setFont(font);

    for (int i = 0; i < keys.size(); ++i) {
        const int x = (i / rows) * cellW;  // column-major: positions run down
        const int y = (i % rows) * cellH;
        const QIcon icon = MainImageList::iconForKey(keys.at(i));
        p.setPen(QColor(0xdd, 0xdd, 0xdd));
        p.drawRect(x, y, cellW - 1, cellH - 1);
        p.setPen(Qt::black);
        const QString label = QStringLiteral("%1 %2").arg(i + 1).arg(keys.at(i));
        if (zoom) {
            const QImage small = icon.pixmap(16, 16).toImage();
            p.fillRect(x + 21, y + 5, 128, 128, QColor(0xf0, 0xf0, 0xf0));
            p.drawImage(QRect(x + 21, y + 5, 128, 128), small);
            p.drawText(QRect(x + 2, y + 136, cellW - 4, 20), Qt::AlignCenter, label);
            continue;
        }
        p.drawText(QRect(x + 4, y, 26, cellH), Qt::AlignVCenter | Qt::AlignRight, QString::number(i + 1));
        p.drawPixmap(x + 36, y + 14, icon.pixmap(16, 16));
        p.fillRect(x + 56, y + 10, 24, 24, QColor(0x33, 0x73, 0xd6));
        p.drawPixmap(x + 60, y + 14, icon.pixmap(16, 16));
        p.drawPixmap(x + 86, y + 6, icon.pixmap(32, 32));
        p.drawText(QRect(x + 124, y, cellW - 128, cellH), Qt::AlignVCenter | Qt::AlignLeft, keys.at(i));
    }
    p.end();
    // Highest PNG compression, no alpha: the sheet is kept small enough to commit.
    if (!sheet.convertToFormat(QImage::Format_RGB32).save(args.at(1), "PNG", 0)) {
        std::fprintf(stderr, "icon_contact_sheet: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
