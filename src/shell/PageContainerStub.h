// Stands in for the page container until the page framework lands: one
// empty pane filling the client area, with the page path it was opened
// with and the skin's pane borders. Only what the frame calls.
#pragma once

#include "platform/Vcl.h"

#include <string>
#include <vector>

class TMultiViewMain : public TCustomControl {
public:
    // mode 0 with no path opens the last page, else the default page.
    TMultiViewMain(TWinControl* owner, int mode, const char* path);

    const std::string& PagePath() const { return path_; }
    void SetPagePath(const std::string& path) { path_ = path; }
    int PaneCount() const { return static_cast<int>(viewKinds_.size()); }
    int PaneViewKind(int index) const { return viewKinds_[static_cast<size_t>(index)]; }
    // The view kind of the active pane, 0 for none.
    int ActiveViewKind() const { return viewKinds_.empty() ? 0 : viewKinds_.front(); }
    std::vector<int>& ViewKinds() { return viewKinds_; }
    // Saves the page; mode 1 asks for a new name. 1 when saved.
    int SavePage(int mode);
    void SetBorderColors(COLORREF active, COLORREF border, COLORREF inner);
    void Paint() override;

    int savedWithMode = -1;  // for tests: the last SavePage call

private:
    std::string path_;
    std::vector<int> viewKinds_{0};
    COLORREF active_ = 0, border_ = 0, inner_ = 0;
};
