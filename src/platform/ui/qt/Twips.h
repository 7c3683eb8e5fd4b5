#pragma once

class QWidget;

namespace ui {

// 1440 twips to the logical inch of the widget's screen (15 to a pixel at 96 dpi).
double twipsPerPixel(const QWidget* w = nullptr);
int twipsToPixels(double twips, const QWidget* w = nullptr);
double pixelsToTwips(int pixels, const QWidget* w = nullptr);

} // namespace ui
