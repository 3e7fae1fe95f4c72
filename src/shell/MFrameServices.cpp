#include "shell/MFrameServices.h"

#include "controls/EMenuBar.h"
#include "pages/PageCatalogue.h"
#include "shell/MFrame.h"

HWND TMFrameServices::FrameWindow() { return frame_->Handle(); }

void TMFrameServices::ShowToolGroup(int group, bool show) { frame_->ShowToolGroup(show, group); }

bool TMFrameServices::AutoSavePages() { return frame_->N17->Checked(); }

std::string TMFrameServices::SkinIniPath() { return SkinFile("skin.ini"); }

void TMFrameServices::RebuildPageMenus(const char* path)
{
    const int i = path ? FindPageByPath(path) : -1;
    frame_->BuildPageMenus(i >= 0 ? i + 1 : -1);
}
