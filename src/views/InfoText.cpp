#include "views/InfoText.h"

#include "controls/ModalFlags.h"
#include "foundation/DisplaySettings.h"
#include "platform/Clipboard.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <algorithm>

namespace {

constexpr size_t kMaxLine = 1023;

} // namespace

void ApplyInfoFont(TFont* font, int zoomSteps, TColor color)
{
    const FontEntry& f = FontTable[1];
    font->SetCharset(DEFAULT_CHARSET);
    font->SetName(f.face);
    font->SetHeight(-(f.height + zoomSteps - 1));
    TFontStyles style;
    if (f.style & 1)
        style << fsBold;
    if (f.style & 2)
        style << fsItalic;
    if (f.style & 4)
        style << fsUnderline;
    if (f.style & 8)
        style << fsStrikeOut;
    font->SetStyle(style);
    font->SetColor(color);
}

void CopyInfoText(TRichEdit* box)
{
    if (box->SelLength() > 0) {
        Clipboard()->SetAsText(box->SelText());
        return;
    }
    box->SelectAll();
    Clipboard()->SetAsText(box->SelText());
    box->SetSelLength(0);
}

std::string SaveNameWithExtension(const std::string& name)
{
    for (size_t i = name.size(); i-- > 0;) {
        if (name[i] == '.')
            return name;
        if (name[i] == '\\' || name[i] == '/')
            break;
    }
    return name + ".txt";
}

bool SaveInfoText(const TStrings& lines, const std::string& name)
{
    std::string bytes;
    for (int i = 0; i < lines.Count(); ++i)
        bytes += lines[i].substr(0, kMaxLine) + "\r\n";
    return WriteFileAtomic(name, bytes);
}

void SaveInfoTextAs(TComponent* owner, const TStrings& lines, size_t maxName)
{
    TSaveDialog dialog(owner);
    dialog.Options = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir | ofPathMustExist | ofEnableSizing;
    bool chosen = false;
    {
        ModalScope modal;
        chosen = dialog.Execute();
    }
    if (chosen)
        SaveInfoText(lines, SaveNameWithExtension(dialog.FileName.substr(0, maxName)));
}
