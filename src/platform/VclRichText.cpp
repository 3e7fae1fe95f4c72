// Rich edits and the embedded browser, both on Qt's rich-text browser.
#include "platform/Browser.h"
#include "platform/Text.h"
#include "platform/VclStdCtrls.h"
#include "platform/qt/VclCore.h"
#include "platform/qt/WinCore.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

#include <functional>

namespace {

// Puts two controls on a QTextBrowser: a rich edit and a page viewer with back and forward. The
// browser is looked up through the peer at each use and is null until CreateWnd has run, so
// methods must cope without it. In the rich edit lines_ holds the text: PushLines writes it to the
// widget under a SyncGuard, and the widget's textChanged brings typing back with pulling_ set, so
// neither direction echoes. In the viewer history_ and current_ hold the pages: links and Navigate
// pass through LinkClicked to Open, and Show displays the current page.
QTextBrowser* BrowserOf(TWinControlPeer* peer) { return qobject_cast<QTextBrowser*>(peer->inner.data()); }

// Watches a widget's events without taking them.
class EventWatch : public QObject {
public:
    // The parent owns the watch, so it lives as long as the widget it is given; seen is called
    // before the widget handles the event.
    EventWatch(QObject* parent, std::function<void(QWidget*, QEvent*)> seen) : QObject(parent), seen_(std::move(seen)) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (auto* w = qobject_cast<QWidget*>(watched))
            seen_(w, e);
        // False lets the event go on to the widget.
        return false;
    }

private:
    std::function<void(QWidget*, QEvent*)> seen_;
};

QTextBrowser* MakeBrowser(TWinControl* owner, TWinControlPeer* peer)
{
    auto* b = new QTextBrowser;
    // With link opening off, a click only emits anchorClicked, and the owning control decides what
    // happens; otherwise the browser would load the target itself.
    b->setOpenLinks(false);
    b->setOpenExternalLinks(false);
    AttachInner(owner, peer, b, false);
    return b;
}

// The default link blue is unreadable on the dark schemes.
QColor LinkColour(const QColor& background)
{
    // Lightness runs from 0 to 255: black (0) gets the pale blue, white (255) the usual dark one.
    return background.lightness() < 128 ? QColor(102, 179, 255) : QColor(0, 0, 238);
}

// Plain lines as HTML, web addresses made links.
QString LinkedHtml(const QString& text, const QColor& link)
{
    static const QRegularExpression url(R"(((?:https?|ftp)://[^\s<>"]+|www\.[^\s<>"]+))");
    QString out;
    for (const QString& line : text.split('\n')) {
        // Escaped before the links go in, so that markup typed in the text shows as text while the
        // anchors added next still work.
        QString html = line.toHtmlEscaped();
        // arg fills in the colour before the address replaces \1, so a percent sign in an address
        // is left alone.
        html.replace(url, QStringLiteral(R"(<a style="color:%1" href="\1">\1</a>)").arg(link.name()));
        // An empty paragraph has no height: a blank line keeps one.
        if (html.trimmed().isEmpty())
            html = "&nbsp;";
        out += "<p style=\"margin:0\">" + html + "</p>";
    }
    return out;
}

}  // namespace

// ---- TRichEdit -------------------------------------------------------------------------

TRichEdit::TRichEdit(TComponent* AOwner)
    : TWinControl(AOwner), lines_(new TStringList), paragraph_(new TParaAttributes(this))
{
    SetBounds(0, 0, 185, 89);
    SetColor(clWindow);
    TabStop = true;
    lines_->OnChange = [this](TObject*) {
        // While pulling_ is set the lines have just come from the widget; pushing them back would
        // replace its document and lose the caret. OnChange runs for both directions.
        if (!pulling_)
            PushLines();
        if (OnChange)
            OnChange(this);
    };
}

TRichEdit::~TRichEdit()
{
    // The connected handlers capture this and use its members, so they must be cut off before the
    // members go.
    if (Peer()->inner)
        QObject::disconnect(Peer()->inner, nullptr, nullptr, nullptr);
}

void TRichEdit::CreateWnd()
{
    QTextBrowser* b = MakeBrowser(this, Peer());
    b->setReadOnly(readOnly_);
    // Set after setReadOnly, which chooses interaction flags of its own. The editor flags leave
    // out link clicks, so OnURLClick is reached only while the control is read-only.
    b->setTextInteractionFlags(readOnly_ ? Qt::TextBrowserInteraction : Qt::TextEditorInteraction);
    QObject::connect(b, &QTextBrowser::anchorClicked, b, [this](const QUrl& u) {
        if (OnURLClick)
            OnURLClick(this, AStr(u.toString()));
    });
    // Left presses on the text reach OnMouseDown, OnMouseUp and OnClick, as an
    // edit's do; the text still takes them (selection, links).
    b->viewport()->installEventFilter(new EventWatch(b, [this](QWidget* viewport, QEvent* e) {
        const QEvent::Type t = e->type();
        // A press the window forwards has been reported by the window already.
        if (ForwardingMouse())
            return;
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
            return;
        const auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton)
            return;
        // The event's position counts from the viewport; the message needs it from the control's
        // own window.
        const QPoint p = viewport->mapTo(WidgetOf(Handle()), me->position().toPoint());
        const UINT msg = t == QEvent::MouseButtonPress      ? WM_LBUTTONDOWN
                         : t == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK
                                                            : WM_LBUTTONUP;
        // As in Win32, the button flag is set while the button is down, so a release carries 0.
        TMessage m{msg, t == QEvent::MouseButtonRelease ? WPARAM(0) : WPARAM(MK_LBUTTON), MAKELPARAM(p.x(), p.y()), 0};
        MouseMessage(m);
    }));
    QObject::connect(b, &QTextBrowser::textChanged, b, [this, b] {
        // Text written by PushLines is already in lines_; only changes from elsewhere, such as
        // typing, are pulled.
        if (Syncing())
            return;
        pulling_ = true;
        lines_->SetText(AStr(b->toPlainText()));
        pulling_ = false;
    });
    PushLines();
    ColorChanged();
}

void TRichEdit::ColorChanged()
{
    // Runs in CreateWnd too, after the first PushLines, so the text is written twice there.
    TWinControl::ColorChanged();
    if (QTextBrowser* b = BrowserOf(Peer())) {
        QPalette pal = b->palette();
        SetEnabledColor(pal, QPalette::Base, QColorOf(Color()));
        b->setPalette(pal);
        PushLines(); // the links take a colour that reads on the new background
    }
}

void TRichEdit::PushLines()
{
    QTextBrowser* b = BrowserOf(Peer());
    if (!b)
        return;
    // Replacing the document emits textChanged; the guard keeps that from being pulled back into
    // lines_.
    SyncGuard guard(this);
    b->setLineWrapMode(WordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    AnsiString text = lines_->Text();
    // Drops the line end after the last line, which would show as an empty line: "a\r\nb\r\n" is
    // cut from 6 bytes to the 4 of "a\r\nb".
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    // Both calls replace the whole document, so paragraph formats set through TParaAttributes do
    // not survive a push.
    if (autoUrl_)
        b->setHtml(LinkedHtml(QStr(text), LinkColour(QColorOf(Color()))));
    else
        b->setPlainText(QStr(text));
}

const AnsiString& TRichEdit::GetTextRef() const
{
    // The reference returned is to cache_, which the next call overwrites; copy the text to keep
    // it.
    cache_ = lines_->Text();
    return cache_;
}

// Setting the lines fires their OnChange, which pushes to the widget and tells the program.
void TRichEdit::TextChanged() { lines_->SetText(text_); }

void TRichEdit::SetReadOnly(bool r)
{
    readOnly_ = r;
    if (QTextBrowser* b = BrowserOf(Peer())) {
        b->setReadOnly(r);
        b->setTextInteractionFlags(r ? Qt::TextBrowserInteraction : Qt::TextEditorInteraction);
    }
}

void TRichEdit::SetAutoURLDetect(bool a)
{
    autoUrl_ = a;
    // Rebuilds the document, so that links appear or vanish at once.
    PushLines();
}

bool TRichEdit::LoadFromFile(const AnsiString& fileName)
{
    QString name = QStr(fileName);
    QString suffix = QFileInfo(name).suffix().toLower();
    // Other files are loaded as plain lines; the suffix is compared in lower case, so "A.HTM" is
    // taken as HTML.
    if (suffix != "htm" && suffix != "html")
        return lines_->LoadFromFile(fileName);
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QTextBrowser* b = BrowserOf(Peer());
    // HTML goes straight into the widget, so the window is created now if it does not exist yet.
    if (!b)
        Handle(), b = BrowserOf(Peer());
    if (!b)
        return false;
    // No SyncGuard here: textChanged pulls the page's plain text into lines_. A later PushLines,
    // as after a colour change, shows those plain lines instead of the page.
    b->setHtml(QString::fromUtf8(f.readAll()));
    return true;
}

int TRichEdit::SelStart() const
{
    // Positions in this control are Qt character positions, not the GBK byte counts that TEdit and
    // TMemo use.
    QTextBrowser* b = BrowserOf(Peer());
    return b ? b->textCursor().selectionStart() : 0;
}

int TRichEdit::SelLength() const
{
    QTextBrowser* b = BrowserOf(Peer());
    return b ? b->textCursor().selectionEnd() - b->textCursor().selectionStart() : 0;
}

void TRichEdit::SetSelStart(int pos)
{
    if (QTextBrowser* b = BrowserOf(Peer())) {
        QTextCursor c = b->textCursor();
        // characterCount includes the final paragraph mark: "abc" counts 4, so positions 0 to 3
        // are valid, and an empty document allows only 0.
        c.setPosition(std::clamp(pos, 0, b->document()->characterCount() - 1));
        b->setTextCursor(c);
    }
}

void TRichEdit::SetSelLength(int len)
{
    if (QTextBrowser* b = BrowserOf(Peer())) {
        QTextCursor c = b->textCursor();
        int start = c.selectionStart();
        // The first setPosition drops the anchor at the start, the second moves the caret and
        // keeps it. In "abc", start 2 with length 10 is held to 3 and selects "c".
        c.setPosition(start);
        c.setPosition(std::clamp(start + len, 0, b->document()->characterCount() - 1), QTextCursor::KeepAnchor);
        b->setTextCursor(c);
    }
}

AnsiString TRichEdit::SelText() const
{
    QTextBrowser* b = BrowserOf(Peer());
    if (!b)
        return {};
    QString text = b->textCursor().selectedText();
    // Qt separates selected paragraphs with U+2029; the program gets ordinary line ends.
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return AStr(text);
}

void TRichEdit::SelectAll()
{
    if (QTextBrowser* b = BrowserOf(Peer()))
        b->selectAll();
}

// ---- TParaAttributes ---------------------------------------------------------------------

namespace {

QTextBlockFormat CurrentFormat(TWinControlPeer* peer)
{
    QTextBrowser* b = BrowserOf(peer);
    // Without a widget the default format reads as left-aligned with zero indents.
    return b ? b->textCursor().blockFormat() : QTextBlockFormat();
}

void ChangeFormat(TWinControlPeer* peer, const std::function<void(QTextBlockFormat&)>& change)
{
    QTextBrowser* b = BrowserOf(peer);
    if (!b)
        return;
    QTextCursor c = b->textCursor();
    // Every paragraph the selection touches.
    QTextBlock first = b->document()->findBlock(c.selectionStart());
    // Without a selection both ends lie in the same block, so just the caret's paragraph changes.
    QTextBlock last = b->document()->findBlock(c.selectionEnd());
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        QTextCursor bc(block);
        // Starts from the block's own format, so that changing one property keeps its others.
        QTextBlockFormat f = block.blockFormat();
        change(f);
        bc.setBlockFormat(f);
        if (block == last)
            break;
    }
}

}  // namespace

TAlignment TParaAttributes::Alignment() const
{
    Qt::Alignment a = CurrentFormat(owner_->Peer()).alignment();
    // Whatever is neither centred nor right-aligned, justified text included, reads as left.
    return a & Qt::AlignHCenter ? taCenter : a & Qt::AlignRight ? taRightJustify : taLeftJustify;
}

void TParaAttributes::SetAlignment(TAlignment a)
{
    // A format change emits textChanged as well; the guard keeps it from refilling lines_ and
    // running OnChange though the text is the same.
    TRichEdit::SyncGuard guard(owner_);
    ChangeFormat(owner_->Peer(), [a](QTextBlockFormat& f) {
        f.setAlignment(a == taCenter ? Qt::AlignHCenter : a == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
    });
}

int TParaAttributes::FirstIndent() const { return static_cast<int>(CurrentFormat(owner_->Peer()).textIndent()); }

void TParaAttributes::SetFirstIndent(int px)
{
    TRichEdit::SyncGuard guard(owner_);
    ChangeFormat(owner_->Peer(), [px](QTextBlockFormat& f) { f.setTextIndent(px); });
}

int TParaAttributes::LeftIndent() const { return static_cast<int>(CurrentFormat(owner_->Peer()).leftMargin()); }

void TParaAttributes::SetLeftIndent(int px)
{
    TRichEdit::SyncGuard guard(owner_);
    ChangeFormat(owner_->Peer(), [px](QTextBlockFormat& f) { f.setLeftMargin(px); });
}

int TParaAttributes::RightIndent() const { return static_cast<int>(CurrentFormat(owner_->Peer()).rightMargin()); }

void TParaAttributes::SetRightIndent(int px)
{
    TRichEdit::SyncGuard guard(owner_);
    ChangeFormat(owner_->Peer(), [px](QTextBlockFormat& f) { f.setRightMargin(px); });
}

// ---- TWebBrowser ---------------------------------------------------------------------------

TWebBrowser::TWebBrowser(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 300, 150);
    SetColor(clWindow);
}

TWebBrowser::~TWebBrowser()
{
    if (Peer()->inner)
        QObject::disconnect(Peer()->inner, nullptr, nullptr, nullptr);
}

void TWebBrowser::CreateWnd()
{
    QTextBrowser* b = MakeBrowser(this, Peer());
    QObject::connect(b, &QTextBrowser::anchorClicked, b, [this](const QUrl& u) {
        QUrl base = current_ >= 0 ? QUrl(QStr(history_[static_cast<size_t>(current_)].url)) : QUrl();
        LinkClicked(AStr(base.resolved(u).toString()));
    });
    // Shows a page opened before the window existed; Show did nothing then, so OnNavigateComplete2
    // runs now.
    Show();
}

AnsiString TWebBrowser::LocationURL() const
{
    return current_ >= 0 ? history_[static_cast<size_t>(current_)].url : AnsiString();
}

AnsiString TWebBrowser::DocumentText() const
{
    QTextBrowser* b = BrowserOf(Peer());
    return b ? AStr(b->toPlainText()) : AnsiString();
}

void TWebBrowser::Show()
{
    QTextBrowser* b = BrowserOf(Peer());
    if (!b || current_ < 0)
        return;
    const Page& page = history_[static_cast<size_t>(current_)];
    QUrl url(QStr(page.url));
    if (page.fromFile) {
        // The file is read again at each showing, so going back displays its present content. One
        // that can't be opened shows as an empty page.
        QFile f(url.toLocalFile());
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // Pages the program writes itself declare GBK.
        const bool gbk = bytes.left(1024).toLower().contains("charset=gbk");
        QString html = gbk ? QString::fromUtf8(GbkToUtf8(std::string_view(bytes.constData(), size_t(bytes.size()))))
                           : QString::fromUtf8(bytes);
        b->document()->setBaseUrl(url);
        b->setHtml(html);
    } else {
        b->document()->setBaseUrl(url);
        b->setHtml(QStr(page.html));
    }
    if (OnNavigateComplete2)
        OnNavigateComplete2(this, page.url);
}

void TWebBrowser::Open(Page page)
{
    // Opening a page drops those ahead of the current one: with three pages and current_ 0, one is
    // kept, the new one is added and current_ becomes 1.
    history_.resize(static_cast<size_t>(current_ + 1));
    history_.push_back(std::move(page));
    current_ = static_cast<int>(history_.size()) - 1;
    Show();
}

void TWebBrowser::LinkClicked(const AnsiString& url)
{
    bool cancel = false;
    // The handler sees the address first and may set cancel; then neither history nor display
    // changes.
    if (OnBeforeNavigate2)
        OnBeforeNavigate2(this, url, cancel);
    if (cancel)
        return;
    QUrl u(QStr(url));
    // Only local files are opened here; for other schemes, such as http, the handler is all that
    // runs. The html stays empty because Show reads the file.
    if (u.isLocalFile() || u.scheme().isEmpty())
        Open(Page{AStr(u.isLocalFile() ? u.toString() : QUrl::fromLocalFile(QStr(url)).toString()), "", true});
}

void TWebBrowser::Navigate(const AnsiString& url)
{
    QUrl u(QStr(url));
    // The exists test catches a path like C:\a.htm, whose drive letter QUrl takes for a scheme.
    bool local = u.isLocalFile() || u.scheme().isEmpty() || QFileInfo::exists(QStr(url));
    LinkClicked(local && !u.isLocalFile() ? AStr(QUrl::fromLocalFile(QFileInfo(QStr(url)).absoluteFilePath()).toString())
                                          : url);
}

void TWebBrowser::LoadHtml(const AnsiString& html, const AnsiString& url)
{
    // Does not ask OnBeforeNavigate2. The html is kept in history, so back and forward can show it
    // again.
    Open(Page{url, html, false});
}

void TWebBrowser::GoBack()
{
    if (!CanGoBack())
        return;
    // Only the index moves; the later pages stay for GoForward until Open cuts them off.
    --current_;
    Show();
}

void TWebBrowser::GoForward()
{
    if (!CanGoForward())
        return;
    ++current_;
    Show();
}
