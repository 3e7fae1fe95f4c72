// Common dialogs on Qt's dialogs, and their seam.
#include "platform/VclDialogs.h"
#include "platform/qt/VclCore.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// Runs the common dialogs: Execute hands the whole dialog object to an installed hook and
// otherwise calls the class's own Show, which blocks in a Qt dialog. Each Show takes its starting
// state from the public fields and writes results back only after the user accepts, so a cancelled
// dialog leaves them as they were. Text passes through QStr on its way into Qt and through AStr on
// its way back.
CommonDialogHook g_dialogHook;

// "Text|*.txt;*.log|All|*.*" -> "Text (*.txt *.log);;All (*.*)"
QString QtFilter(const AnsiString& filter, int index, QString* selected)
{
    QStringList parts = QStr(filter).split('|');
    QStringList out;
    // Steps over label and pattern pairs; a last label without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << QString("%1 (%2)").arg(parts[i], patterns);
        // Turns the list position into the 1-based number: i = 2 is the second pair, so index 2
        // selects it. An index outside the list leaves selected empty.
        if (i / 2 + 1 == index)
            *selected = out.back();
    }
    return out.join(";;");
}

}  // namespace

CommonDialogHook SetCommonDialogHook(CommonDialogHook hook)
{
    // After the swap the parameter holds the former hook, so the caller can put it back later.
    std::swap(g_dialogHook, hook);
    return hook;
}

bool TCommonDialog::Execute()
{
    if (g_dialogHook)
        return g_dialogHook(this);
    return Show();
}

TOpenDialog::TOpenDialog(TComponent* AOwner, TDialogKind kind) : TCommonDialog(AOwner, kind), files_(new TStringList) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Show()
{
    QString selected;
    QString filter = QtFilter(Filter, FilterIndex, &selected);
    QString dir = InitialDir.empty() ? QStr(FileName) : QStr(InitialDir + "/" + FileName);
    QFileDialog::Options options;
    if (!(Options & ofOverwritePrompt))
        options |= QFileDialog::DontConfirmOverwrite;
    QStringList chosen;
    if (Kind() == TDialogKind::Save) {
        QString name = QFileDialog::getSaveFileName(nullptr, QStr(Title), dir, filter, &selected, options);
        if (!name.isEmpty())
            chosen << name;
    } else if (Options & ofAllowMultiSelect) {
        chosen = QFileDialog::getOpenFileNames(nullptr, QStr(Title), dir, filter, &selected, options);
    } else {
        QString name = QFileDialog::getOpenFileName(nullptr, QStr(Title), dir, filter, &selected, options);
        if (!name.isEmpty())
            chosen << name;
    }
    if (chosen.isEmpty())
        return false;
    files_->Clear();
    for (const QString& name : chosen)
        files_->Add(AStr(name));
    FileName = files_->Strings(0);
    // The search starts after the last slash, so the dot in "/a.b/c" does not count as an
    // extension. Without a slash npos + 1 wraps to 0 and the whole name is searched.
    if (!DefaultExt.empty() && FileName.find('.', FileName.rfind('/') + 1) == AnsiString::npos)
        FileName += "." + DefaultExt;
    return true;
}

bool TColorDialog::Show()
{
    QColor c = QColorDialog::getColor(QColorOf(Color), nullptr, QStr(Title));
    if (!c.isValid())
        return false;
    Color = static_cast<TColor>(RGB(c.red(), c.green(), c.blue()));
    return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner, TDialogKind::Font), font_(new TFont) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Show()
{
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, QFontOf(font_.get()), nullptr, QStr(Title));
    if (!ok)
        return false;
    font_->SetName(AStr(f.family()));
    // Qt gives a pixel size of -1 for a font set in points; its point size is then rounded, so
    // 10.5 becomes 11.
    if (f.pixelSize() > 0)
        font_->SetHeight(-f.pixelSize());
    else
        font_->SetSize(static_cast<int>(f.pointSizeF() + 0.5));
    TFontStyles style;
    if (f.bold())
        style << fsBold;
    if (f.italic())
        style << fsItalic;
    if (f.underline())
        style << fsUnderline;
    if (f.strikeOut())
        style << fsStrikeOut;
    font_->SetStyle(style);
    return true;
}

bool TPrintDialog::Show()
{
    QPrinter printer;
    printer.setCopyCount(Copies);
    QPrintDialog dialog(&printer);
    if (MaxPage > 0)
        dialog.setMinMax(MinPage, MaxPage);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Copies = printer.copyCount();
    FromPage = printer.fromPage();
    ToPage = printer.toPage();
    return true;
}
