// The status bar's news ticker: the headlines in the order they came, and
// how far the first one has moved in from the panel's right edge.
#pragma once

#include <deque>
#include <functional>
#include <string>

class NewsTicker {
public:
    struct Item {
        int width;         // pixels
        std::string text;  // GBK
    };
    // Pixels between two headlines.
    static constexpr int kGap = 30;

    void Append(int width, std::string text) { items_.push_back({width, std::move(text)}); }
    // One pixel on in a panel panelWidth wide; the first headline goes once
    // it has passed the left edge and another follows, which then goes on
    // from where it stood.
    void Step(int panelWidth);
    // The headline at x of the panel, or -1.
    int ItemAt(int x, int panelWidth) const;
    // draw(x, item) for every headline that starts inside the panel.
    void ForEachShown(int panelWidth, const std::function<void(int, const Item&)>& draw) const;

    bool Empty() const { return items_.empty(); }
    size_t Size() const { return items_.size(); }
    const Item& operator[](size_t i) const { return items_[i]; }
    int Scroll() const { return scroll_; }

private:
    std::deque<Item> items_;
    int scroll_ = 0;  // pixels the ticker has moved
};
