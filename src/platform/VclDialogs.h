// Common dialogs: open and save a file, pick a colour, a font or printing.
// A test seam answers them instead of showing them.
#pragma once

#include "platform/VclGraphics.h"

#include <functional>
#include <memory>

enum TOpenOption : unsigned {
    ofReadOnly = 1, ofOverwritePrompt = 2, ofHideReadOnly = 4, ofAllowMultiSelect = 8,
    ofPathMustExist = 16, ofFileMustExist = 32, ofNoChangeDir = 64, ofEnableSizing = 128,
};
enum class TDialogKind { Open, Save, Color, Font, Print };

class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* AOwner, TDialogKind kind) : TComponent(AOwner), kind_(kind) {}
    TDialogKind Kind() const { return kind_; }
    // Shows the dialog; true when the user said OK.
    bool Execute();
    AnsiString Title;

protected:
    // Shows the real dialog; sets the results on OK.
    virtual bool Show() = 0;

private:
    TDialogKind kind_;
};

class TOpenDialog : public TCommonDialog {
public:
    explicit TOpenDialog(TComponent* AOwner, TDialogKind kind = TDialogKind::Open);
    ~TOpenDialog() override;
    AnsiString FileName;  // GBK
    // "Text files|*.txt|All files|*.*"
    AnsiString Filter;
    int FilterIndex = 1;  // 1-based, as the VCL counts
    AnsiString InitialDir;
    AnsiString DefaultExt;
    unsigned Options = ofHideReadOnly | ofEnableSizing;
    // Every chosen file with ofAllowMultiSelect (else the one).
    TStrings* Files() const { return files_.get(); }

protected:
    bool Show() override;

private:
    std::unique_ptr<TStringList> files_;
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner, TDialogKind::Save) {}
};

class TColorDialog : public TCommonDialog {
public:
    explicit TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner, TDialogKind::Color) {}
    TColor Color = clBlack;

protected:
    bool Show() override;
};

class TFontDialog : public TCommonDialog {
public:
    explicit TFontDialog(TComponent* AOwner);
    ~TFontDialog() override;
    TFont* Font() const { return font_.get(); }

protected:
    bool Show() override;

private:
    std::unique_ptr<TFont> font_;
};

class TPrintDialog : public TCommonDialog {
public:
    explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner, TDialogKind::Print) {}
    int Copies = 1;
    int FromPage = 0;
    int ToPage = 0;
    int MinPage = 0;
    int MaxPage = 0;

protected:
    bool Show() override;
};

// The seam: while set, no dialog appears; the hook gets the dialog (cast by
// Kind()), fills in what a user would choose and returns true for OK.
using CommonDialogHook = std::function<bool(TCommonDialog* dialog)>;
CommonDialogHook SetCommonDialogHook(CommonDialogHook hook);
