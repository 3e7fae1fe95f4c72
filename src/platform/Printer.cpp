// Printing: each page is drawn on a bitmap the size of the page and handed
// to Qt's printer (or a PDF file) when the next one starts.
#include "platform/Printer.h"
#include "platform/qt/GdiCore.h"
#include "platform/qt/VclCore.h"

#include <QPainter>
#include <QPageLayout>
#include <QPrinter>

// Members are destroyed from the last up, so the painter goes before the printer it draws on.
// EndDoc and Abort reset them in that order too.
struct TPrinterImpl {
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> painter;
    TBitmap page;
};

TPrinter::TPrinter() : impl_(new TPrinterImpl) {}
TPrinter::~TPrinter()
{
    // A document still open is dropped, not printed.
    if (printing_)
        Abort();
}

TPrinter* Printer()
{
    static TPrinter printer;
    return &printer;
}

TCanvas* TPrinter::Canvas() const { return impl_->page.Canvas(); }

namespace {

void SetupPrinter(QPrinter& p, TPrinterOrientation orientation, int dpi)
{
    p.setResolution(dpi);
    p.setPageSize(QPageSize(QPageSize::A4));
    p.setPageOrientation(orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    p.setFullPage(false);
}

}  // namespace

// While a document is open, its own printer answers, so a later change of Orientation doesn't
// alter the size. Otherwise a throwaway printer set up like BeginDoc's is measured, so a page can
// be laid out before the document starts.
int TPrinter::PageWidth() const
{
    if (impl_->printer)
        return impl_->printer->pageRect(QPrinter::DevicePixel).toRect().width();
    QPrinter p(QPrinter::ScreenResolution);
    SetupPrinter(p, Orientation, Resolution());
    return p.pageRect(QPrinter::DevicePixel).toRect().width();
}

int TPrinter::PageHeight() const
{
    if (impl_->printer)
        return impl_->printer->pageRect(QPrinter::DevicePixel).toRect().height();
    QPrinter p(QPrinter::ScreenResolution);
    SetupPrinter(p, Orientation, Resolution());
    return p.pageRect(QPrinter::DevicePixel).toRect().height();
}

bool TPrinter::BeginDoc()
{
    if (printing_)
        return false;
    impl_->printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    QPrinter& p = *impl_->printer;
    SetupPrinter(p, Orientation, Resolution());
    p.setDocName(QStr(Title));
    p.setCopyCount(Copies);
    if (!outputFile_.empty()) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QStr(outputFile_));
    }
    impl_->painter = std::make_unique<QPainter>();
    // On failure both objects go, so the page size is measured afresh and BeginDoc can be tried
    // again.
    if (!impl_->painter->begin(&p)) {
        impl_->painter.reset();
        impl_->printer.reset();
        return false;
    }
    printing_ = true;
    aborted_ = false;
    pageNumber_ = 1;
    QRect r = p.pageRect(QPrinter::DevicePixel).toRect();
    impl_->page.SetSize(0, 0);
    impl_->page.SetSize(r.width(), r.height());
    return true;
}

// The bitmap has the size of the printable area at the printer's own resolution, so one bitmap
// pixel lands on one printer pixel.
void TPrinter::FlushPage()
{
    auto* bmp = static_cast<BitmapObject*>(ObjectOf(impl_->page.Handle()));
    if (bmp && bmp->surface)
        impl_->painter->drawImage(QPoint(0, 0), bmp->surface->image);
}

void TPrinter::NewPage()
{
    if (!printing_)
        return;
    // The finished page must be drawn before newPage, since the painter then draws on the next
    // sheet.
    FlushPage();
    impl_->printer->newPage();
    ++pageNumber_;
    TCanvas* c = Canvas();
    // One bitmap serves every page, so the last drawing is painted over. The canvas brush stays
    // white afterwards.
    c->Brush()->SetColor(clWhite);
    c->FillRect(RECT{0, 0, impl_->page.Width(), impl_->page.Height()});
}

bool TPrinter::EndDoc()
{
    if (!printing_)
        return false;
    // No NewPage follows the last page, so it is drawn here.
    FlushPage();
    bool ok = impl_->painter->end();
    impl_->painter.reset();
    impl_->printer.reset();
    printing_ = false;
    return ok;
}

// The page on the bitmap is not flushed. Aborted() then stays true until a BeginDoc succeeds.
void TPrinter::Abort()
{
    if (!printing_)
        return;
    impl_->printer->abort();
    impl_->painter->end();
    impl_->painter.reset();
    impl_->printer.reset();
    printing_ = false;
    aborted_ = true;
}
