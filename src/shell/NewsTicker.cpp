/*
 * Moves the queue of headlines left a pixel per step; the single offset scroll_ places them for
 * both drawing and hit-testing.
 */
#include "shell/NewsTicker.h"
#include "shell/StatusBar.h"

void NewsTicker::Step(int panelWidth)
{
    if (items_.empty())
        return;
    if (++scroll_ >= items_.front().width + panelWidth) {
        scroll_ = 0;
        if (items_.size() > 1) {
            items_.pop_front();
            // The next headline already stands kGap from the left edge, so its x stays 30.
            scroll_ = panelWidth - kGap;
        }
    }
}

int NewsTicker::ItemAt(int x, int panelWidth) const { return TickerItemAt(items_, scroll_, x, panelWidth); }

void NewsTicker::ForEachShown(int panelWidth, const std::function<void(int, const Item&)>& draw) const
{
    int x = panelWidth - scroll_;
    for (auto it = items_.begin(); it != items_.end() && x < panelWidth; ++it) {
        draw(x, *it);
        x += it->width + kGap;
    }
}
