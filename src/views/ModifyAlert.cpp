/*
 * Edits a private copy of one alarm: five optional limits and a sound file. The constructor copies
 * the data, builds one row of check box and edit for each limit, and fills the rows from the copy;
 * OkClick writes the fields back into it and closes with mrOk. The index n ties caption, check
 * box, edit and LimitField together. AddAlarmFor runs the dialog on an empty alarm, hands the
 * accepted copy to the alarm engine and posts a message to the frame.
 */
#include "views/ModifyAlert.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPPriceEdit.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMargin = 12;
constexpr int kFormWidth = 330;
constexpr int kRowHeight = 26;
constexpr int kCheckWidth = 130;
constexpr int kEditWidth = 160;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;
constexpr size_t kLimitText = 31;
constexpr size_t kSoundText = 259;
const char8_t* const kLimitCaptions[TModifyAlert::kLimits] = {u8"价格上限", u8"价格下限", u8"现手上限", u8"成交量上限",
                                                           u8"持仓（金额）上限"};

float* LimitField(AlarmData& a, int n)
{
    // The order must match kLimitCaptions. FormCreate also relies on the two prices being 0 and 1.
    float* fields[TModifyAlert::kLimits] = {&a.priceUp, &a.priceDown, &a.curVolume, &a.volume, &a.amount};
    return fields[n];
}

std::string Trim(const std::string& s)
{
    // Text of blanks alone finds no start and gives an empty string. For "  12 " b is 2 and e is
    // 3, so two characters are kept.
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// A play button whose caption is the drawn triangle.
class TPlayButton : public TXPButton {
public:
    using TXPButton::TXPButton;

    void DrawCaption(HDC dc) override { DrawPlayMark(dc); }
};

} // namespace

void DrawPlayMark(HDC dc)
{
    HPEN pen = CreatePen(PS_SOLID, 1, 0x000000);
    HGDIOBJ old = SelectObject(dc, pen);
    auto row = [dc](int y, int x0, int x1) {
        MoveToEx(dc, x0, y, nullptr);
        LineTo(dc, x1, y);
    };
    // The triangle spans rows 6 to 16 and is mirrored about row 11. LineTo leaves out its end
    // point, so row 7, from 6 to 9, colours three pixels; the widths run 1, 3, 5, 7, 9, 10 and
    // back down to 1.
    SetPixel(dc, 6, 6, 0x000000);
    SetPixel(dc, 6, 16, 0x000000);
    for (int y = 7; y <= 10; ++y)
        row(y, 6, 9 + 2 * (y - 7));
    row(11, 6, 16);
    for (int y = 12; y <= 15; ++y)
        row(y, 6, 15 - 2 * (y - 12));
    // The pen has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

AnsiString AlarmInstrumentCaption(STKPTR p)
{
    NameTableEntry* e = GetCodeRecord(p);
    TMarketData* m = GetMarket(p.market);
    if (!e || !m)
        return {};
    std::string text;
    if (m->IsOptionGroup(e->group) || m->IsGroupType211(e->group))
        text = e->code;
    else
        text = std::string(e->name) + "(" + e->code + ")";
    std::string doubled;
    // A single '&' in a caption marks a shortcut letter and is not drawn, so "A&B" becomes "A&&B".
    // Going byte by byte does not split characters, as '&' lies below the range of GBK second
    // bytes.
    for (char c : text) {
        doubled += c;
        if (c == '&')
            doubled += '&';
    }
    return doubled;
}

TModifyAlert::TModifyAlert(TComponent* owner, const AlarmData& data) : TForm(owner), alarm(data)
{
    BuildControls();
    FormCreate();
}

void TModifyAlert::BuildControls()
{
    SetCaption(u8"修改预警条件"_gbk);
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetSize(9);
    SetClientWidth(kFormWidth);
    Label5 = Make<TLabel>(this, kMargin, 10, kFormWidth - 2 * kMargin, 24);
    Label5->Font()->SetName(u8"宋体"_gbk);
    Label5->Font()->SetHeight(-20);
    int y = 44;
    // The rows stand at y = 44, 70, 96, 122 and 148, and y leaves the loop at 174 for the controls
    // below.
    for (int n = 0; n < kLimits; ++n, y += kRowHeight) {
        CheckBoxes[n] = Make<TXPCheckBox>(this, kMargin, y + 2, kCheckWidth, 18, kLimitCaptions[n]);
        Edits[n] = Make<TXPPriceEdit>(this, kMargin + kCheckWidth + 8, y, kEditWidth, 22);
        Edits[n]->SetEnabled(false);
        // n is captured by value, so each box keeps its own row after the loop has ended.
        CheckBoxes[n]->OnClick = [this, n](TObject*) { CheckClick(n); };
    }
    y += 6;
    Label1 = Make<TLabel>(this, kMargin, y, kFormWidth - 2 * kMargin, 16, u8"预警声音（如不填则播放默认提示音）:");
    y += 20;
    XPEdit1 = Make<TXPEdit>(this, kMargin, y, kFormWidth - 2 * kMargin - 22 - 4 - 64 - 4, 22);
    XPButton2 = Make<TPlayButton>(this, XPEdit1->Left() + XPEdit1->Width() + 4, y, 22, 22);
    XPButton1 = Make<TXPButton>(this, XPButton2->Left() + 26, y, 64, 22, u8"浏览...");
    y += 36;
    Button2 = Make<TXPButton>(this, kFormWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight, u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    Button1 = Make<TXPButton>(this, Button2->Left() - 8 - kButtonWidth, y, kButtonWidth, kButtonHeight, u8"确定");
    // No ModalResult here: OkClick decides whether the dialog closes.
    Button1->Default = true;
    SetClientHeight(y + kButtonHeight + kMargin);

    Button1->OnClick = Bind(this, &TModifyAlert::OkClick);
    XPButton2->OnClick = Bind(this, &TModifyAlert::PlayClick);
    XPButton1->OnClick = Bind(this, &TModifyAlert::BrowseClick);
}

void TModifyAlert::FormCreate()
{
    NameTableEntry* e = GetCodeRecord(alarm.instrument);
    // Two decimals serve when the instrument does not resolve. The cap of 8 also bounds the text:
    // the largest float has 39 digits before the point, which with sign, point and 8 decimals
    // still fits in 64 bytes.
    const int decimals = e ? std::min<int>(e->decimals, 8) : 2;
    for (int n = 0; n < kLimits; ++n) {
        const float v = *LimitField(alarm, n);
        // An unset limit leaves its row as built: empty, unchecked and disabled.
        if (!IsLimitSet(v))
            continue;
        char text[64];
        if (n < 2)
            std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
        else
            std::snprintf(text, sizeof text, "%.0f", static_cast<double>(v));
        Edits[n]->SetText(text);
        Edits[n]->SetEnabled(true);
        CheckBoxes[n]->SetChecked(true);
    }
    XPEdit1->SetText(alarm.sound);
}

void TModifyAlert::CheckClick(int n)
{
    const bool on = CheckBoxes[n]->Checked();
    // Clearing the text is what drops the limit, since OkClick reads the edits and does not ask
    // the check boxes.
    if (!on)
        Edits[n]->Clear();
    Edits[n]->SetEnabled(on);
}

void TModifyAlert::OkClick(TObject*)
{
    // Starts from all limits unset, so a field the user has emptied loses its earlier value. A
    // refusal further down leaves this copy half filled, but the next OK rebuilds it; the data
    // counts once ShowModal has returned mrOk.
    for (int n = 0; n < kLimits; ++n)
        *LimitField(alarm, n) = UnsetLimit();
    std::memset(alarm.sound, 0, sizeof alarm.sound);
    bool any = false;
    for (int n = 0; n < kLimits; ++n) {
        const std::string text = Trim(Edits[n]->Text()).substr(0, kLimitText);
        // Empty means no limit, while a typed 0 is stored as 0 and meets the demand for at least
        // one condition.
        if (text.empty())
            continue;
        *LimitField(alarm, n) = static_cast<float>(std::atof(text.c_str()));
        any = true;
    }
    if (!any) {
        ShowBox(Handle(), u8"必须设定至少一项报警条件。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
        return;
    }
    const std::string sound = XPEdit1->Text().substr(0, kSoundText);
    if (!sound.empty()) {
        std::memcpy(alarm.sound, sound.data(), sound.size());
        // Mode 0 asks whether the file exists. Yes returns to the dialog to name another; No
        // accepts the alarm with its sound cleared.
        if (!FileAccess(sound, 0)) {
            char text[600];
            std::snprintf(text, sizeof text, u8"指定的报警声音“%s”不存在或路径太深，是否重新指定？  "_gbk.c_str(),
                          sound.c_str());
            if (ShowBox(Handle(), text, u8"提示", MB_ICONWARNING | MB_YESNO | MB_TOPMOST) == IDYES)
                return;
            std::memset(alarm.sound, 0, sizeof alarm.sound);
        }
    }
    SetModalResult(mrOk);
}

void TModifyAlert::PlayClick(TObject*)
{
    const std::string sound = XPEdit1->Text().substr(0, kSoundText);
    // A missing file is reported here because PlaySound, without SND_NODEFAULT, would play the
    // system's default sound in its place.
    if (!sound.empty() && !FileAccess(sound, 0)) {
        ShowBox(Handle(), u8"指定的报警声音不存在。  "_gbk, u8"提示", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    PlaySound(sound.empty() ? ".\\Alarm.wav" : sound.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

void TModifyAlert::BrowseClick(TObject*)
{
    TOpenDialog dlg(this);
    dlg.InitialDir = ".\\";
    dlg.Filter = u8"声音波形文件(*.wav)|*.wav"_gbk;
    dlg.Title = u8"选择预警声音"_gbk;
    dlg.FileName = XPEdit1->Text().substr(0, kSoundText);
    // ofNoChangeDir keeps the current directory as it was; the relative path of the default sound
    // in PlayClick depends on it.
    dlg.Options = ofFileMustExist | ofHideReadOnly | ofNoChangeDir | ofEnableSizing;
    if (dlg.Execute())
        XPEdit1->SetText(dlg.FileName);
}

bool AddAlarmFor(TComponent* owner, STKPTR p)
{
    if (!Alarm)
        return false;
    AlarmData a{};
    a.instrument = p;
    // The initialiser leaves the limits at 0, so the unset mark has to be put in explicitly for
    // FormCreate to show empty rows.
    a.priceUp = a.priceDown = a.curVolume = a.volume = a.amount = UnsetLimit();
    const AnsiString caption = AlarmInstrumentCaption(p);
    // An instrument that does not resolve ends the procedure before a dialog appears.
    if (caption.empty())
        return false;
    TModifyAlert dlg(owner, a);
    dlg.Label5->SetCaption(caption);
    int result;
    {
        // The inner block ends the scope as soon as the dialog has closed, before the alarm is
        // added and the frame is told.
        ModalScope flags(true);
        result = dlg.ShowModal();
    }
    if (result != mrOk)
        return false;
    if (Alarm->AddAlarm(dlg.alarm) < 0)
        return false; // a full list is not reported here
    // Posted rather than sent, so the frame handles it after this call has returned. Without a
    // frame window the alarm still counts as added.
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
    return true;
}
