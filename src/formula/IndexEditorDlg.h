// The formula editor: one indicator's name, password, description,
// placement, parameters, formula and notes, test-compiled on request and on
// OK. The result stays in the dialog's own working indicator.
#pragma once

#include <string>

#include "formula/KtIndex.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPCheckBox;
class TXPEdit;
class TXPMemo;
class TXPRadioButton;
class TXPStringGrid;
class TXPTabControl;

class TIndexEditorDlg : public TForm {
public:
    static constexpr int kGridRows = 17;

    explicit TIndexEditorDlg(TComponent* owner);

    // Loads an existing indicator, whose name then cannot change.
    void SetIndex(const CKtIndex& source);
    // True when the parameters are valid and the formula compiled.
    bool TestCompile();
    // Types text at the caret of the formula edit, replacing the selection,
    // as one step to undo; each '#' moves the caret one character back.
    void InsertTemplate(const std::string& text);
    // The template inserted for a picker entry (the '#'s place the caret).
    static std::string TemplateFor(const CKtIndexFuncEntry& entry);
    // The help page of every function and help entry, as HTML (GBK).
    static std::string HelpPageHtml();

    // The working indicator: after modal result 1 it holds the edited one.
    CKtIndex index;

    TXPEdit* Edit1;            // name
    TXPEdit* Edit2;            // description
    TXPEdit* Edit3;            // password
    TXPCheckBox* CheckBox1;    // 密码
    TXPCheckBox* CheckBox2;    // 以相对坐标叠加
    TXPRadioButton* RadioButton1;   // 副图
    TXPRadioButton* RadioButton2;   // 主图叠加
    TXPRadioButton* RadioButton3;   // 主图
    TXPStringGrid* StringGrid1;     // parameters
    TLabel* StaticText1;            // status line
    TXPTabControl* TabControl1;
    TXPMemo* RichEdit1;        // the formula, plain text
    TXPMemo* Memo1;            // the notes
    TXPButton* Button1;        // 确定
    TXPButton* Button2;        // 取消
    TXPButton* Button3;        // 测试
    TXPButton* Button4;        // 插入函数
    TXPButton* Button5;        // 插入颜色
    TXPButton* Button6;        // 帮助
    TPopupMenu* PopupMenu1;
    TMenuItem* N1;   // 撤销
    TMenuItem* N3;   // 剪切
    TMenuItem* N4;   // 复制
    TMenuItem* N5;   // 粘贴
    TMenuItem* N6;   // 删除
    TMenuItem* N8;   // 全选
    TColorDialog* ColorDialog1;

private:
    void BuildControls();
    void BuildEditMenu();
    void WireHandlers();

    void Button1Click(TObject*);
    void Button3Click(TObject*);
    void Button4Click(TObject*);
    void Button5Click(TObject*);
    void Button6Click(TObject*);
    void CheckBox1Click(TObject*);
    void RadioButton1Click(TObject*);
    void TabControl1Change(TObject*);
    void PopupMenu1Popup(TObject*);

    int Placement() const;
    void SetPlacement(int placement, bool relative);
    void FillGrid();
    bool ReadParams();
    bool Fail(const std::string& status);
    void SelectFormulaBytes(int position, int length);
    void FocusFormula();

    // The flags the indicator came with: a failed test empties the working
    // indicator, and OK still gives back the bits no control shows.
    uint32_t loadedFlags_ = 0;
};
