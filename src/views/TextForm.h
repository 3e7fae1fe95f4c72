// The F10 pane (view kind 0x2004): a strip of page titles above a read-only
// text box with the current page of the instrument's F10 pages.
#pragma once

#include "pages/MultiViewChild.h"
#include "views/F10Source.h"

class TTextForm : public TChildView {
public:
    TTextForm(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);

    // ---- View operations --------------------------------------------------------
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    void Print() override;
    void InitView() override;
    void ApplySettings() override;

    // ---- The pages ----------------------------------------------------------------
    // Titles of the instrument (current title 0); false when none came.
    bool LoadTitles();
    // Shows the current title's page, or an empty text.
    void ShowF10Page();
    // The title columns of a form this wide: min(8, (width - 210) / 75).
    static int TitleColumns(int width);
    // Steps to the previous or next instrument of the list, block or market.
    void StepInstrument(bool next);
    STKPTR NeighbourInstrument(bool next) const;

    // ---- Commands -------------------------------------------------------------------
    void N1Click(TObject* sender); // copy
    void N2Click(TObject* sender); // save as
    void N5Click(TObject* sender); // print
    void B1Click(TObject* sender); // back
    void NTXTS1Click(TObject* sender);
    void LinkClicked(TObject* sender, const AnsiString& url);

    // ---- Components ---------------------------------------------------------------
    TRichEdit* RichEdit1 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* NTXTS1 = nullptr;
    TMenuItem* B1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* N5 = nullptr;

    // ---- State ---------------------------------------------------------------------
    F10TitleEntry titles[kF10TitleCount] = {};
    int currentTitle = 0;
    int zoomSteps = 0;
    int rightIndent = 0; // pixels

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void BoundsChanged() override;

private:
    void BuildControls();
    void WireHandlers();
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void RichEdit1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void RichEdit1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void PopupMenu1Popup(TObject* sender);
    void ClickTitle(int x, int y);
    void ClickBrowseBox(int y);
    void ShowInstrument(STKPTR instrument);
    void ResetTitles();
    int StripHeight() const;
    void ApplyRightIndent();
};
