// The indicator manager: the groups and indicators of the process-wide
// manager, edited in place, and their exchange through export files. The
// caller holds the manager's lock for the whole modal run; the store is
// saved once, when the dialog goes after a change.
#pragma once

#include <string>
#include <vector>

#include "formula/KtIndexManager.h"
#include "platform/Vcl.h"

class TXPButton;
class TXPListBox;
class TXPMemo;
class TXPTabControl;
class TXPTreeView;
class TInputTextDlg;

class TIndexManagerDlg : public TForm {
public:
    static constexpr char kExportMagic[8] = {'K', 'i', 'O', 'u', 't', 'p', 'r', 't'};
    static constexpr uint32_t kExportVersion = 1;

    // mainFrame gets WM_USER_INDEX_CHANGED when a chart's indicator changed.
    TIndexManagerDlg(TComponent* owner, bool selectMode, HWND mainFrame);
    ~TIndexManagerDlg() override;

    void FillLists();
    bool DeleteIndicator(CKtIndex* index);
    // The name chosen in select mode.
    const char* ChosenName() const { return chosenName_; }
    bool Changed() const { return changed_; }

    TXPTabControl* TabControl1;   // 分组, 全部, 自编
    TXPTreeView* TreeView1;
    TXPListBox* ListBox1;         // every indicator
    TXPListBox* ListBox2;         // the user's own
    TXPMemo* Memo1;               // notes of the selection
    TXPButton* Button3;           // 新建
    TXPButton* Button4;           // 修改
    TXPButton* Button5;           // 删除
    TXPButton* Button8;           // 确定
    TXPButton* Button9;           // 取消
    TMainMenu* MainMenu1;
    TMenuItem* C1;   // 新建分组
    TMenuItem* D1;   // 删除分组
    TMenuItem* I1;   // 导入
    TMenuItem* O1;   // 导出

    void TabControl1Change(TObject*);
    void C1Click(TObject*);
    void D1Click(TObject*);
    void Button3Click(TObject*);
    void Button4Click(TObject*);
    void Button5Click(TObject*);
    void Button8Click(TObject*);
    void I1Click(TObject*);
    void O1Click(TObject*);

private:
    void BuildControls();
    void BuildMenu();
    void WireHandlers();
    void FormDestroy(TObject*);
    void ShowNotes(TObject* = nullptr);
    void ListDblClick(TObject*);

    bool IsAdministrator() const;
    TXPListBox* ShownList() const;
    CKtIndex* SelectedIndex() const;
    TTreeNode* GroupNode(CKtIndexGroup* group) const;
    TTreeNode* IndexNode(CKtIndex* index) const;
    CKtIndexGroup* GroupOf(CKtIndex* index) const;
    // The group "其它", made (with its node) when missing.
    CKtIndexGroup* OtherGroup(bool makeNew, TTreeNode** node);
    void AddToLists(CKtIndex* index, TTreeNode* groupNode, bool withDescription);
    void NotifyChanged(const char* name, bool post);
    bool AskModifyRights(CKtIndex* index);
    bool AskPassword(TInputTextDlg& dialog, const char* password, bool* remember);

    // Import and export, in their own file.
    using ExportBlock = std::pair<CKtIndexGroup*, std::vector<CKtIndex*>>;
    std::string ExportKey() const;
    // Reads the deciphered content; the count imported, -1 after a message.
    int ImportPlain(const std::string& plain);
    // false when a record cannot be read or the user cancelled.
    bool ImportOne(const CKtIndex& scratch, CKtIndexGroup* group, int* count);
    bool ChooseExportFile(std::string* path);
    bool CollectExport(std::vector<ExportBlock>* blocks);
    // The group blocks that follow the header; the count of indicators in them.
    int BuildExport(const std::vector<ExportBlock>& blocks, std::string* plain);
    // Enciphers the written work file into the chosen one.
    void StoreExport(const std::string& work, const std::string& path, int count);

    CKtIndexManager& manager_;
    HWND mainFrame_;
    bool selectMode_;
    bool changed_ = false;
    char chosenName_[16] = {};
};
