/*
 * Holds two fixed colour sets for bars and a fixed background for the whole explorer bar.
 * InitEBARStyle sets the explorer bar's gradient, and ApplyEBARStyle copies the set chosen by a
 * bar's special flag onto the bar and then onto each item it already holds.
 */
#include "widgets/ExplorerBarStyle.h"

namespace {

struct Scheme {
    // The field order matches the ApplyEBARStyle setters, and the positional initializers below
    // depend on it.
    quint32 titleBackLight, titleBackDark, background, titleText, titleTextHot, itemText, itemTextHot;
};

constexpr Scheme kPlain{0xCFCFCF, 0x9F9F9F, 0xDFDFDF, 0xFFFFFF, 0xFFE1C8, 0x2A1900, 0xD99837};
constexpr Scheme kSpecial{0xFFE1C8, 0xFFC594, 0xFFFFFF, 0x572100, 0x7F7F7F, 0x523100, 0xFFB341};

} // namespace

void InitEBARStyle(ExplorerBar& bar)
{
    bar.setBackColours(0xA28964, 0x514532);
    // 0 is Vertical in ExplorerBar::GradientDirection.
    bar.setBackGradientDirection(0);
    bar.setUseThemeColours(false);
}

void ApplyEBARStyle(ExplorerBar::Bar& bar)
{
    const Scheme& s = bar.special() ? kSpecial : kPlain;
    bar.setTitleBackLight(s.titleBackLight);
    bar.setTitleBackDark(s.titleBackDark);
    bar.setBackground(s.background);
    bar.setTitleText(s.titleText);
    bar.setTitleTextHot(s.titleTextHot);
    bar.setItemText(s.itemText);
    bar.setItemTextHot(s.itemTextHot);
    for (ExplorerBar::Item* item : bar.items()) {
        item->setTextColor(s.itemText);
        item->setTextHotColor(s.itemTextHot);
    }
}
