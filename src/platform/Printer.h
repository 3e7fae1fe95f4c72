// The printer: pages drawn through a canvas, as GDI printing does.
#pragma once

#include "platform/VclGraphics.h"

#include <memory>

enum TPrinterOrientation { poPortrait, poLandscape };

struct TPrinterImpl;

class TPrinter : public TObject {
public:
    TPrinter();
    ~TPrinter() override;
    // Starts a document; the canvas draws on its first page.
    bool BeginDoc();
    void NewPage();
    // Prints the document (false when it could not be written).
    bool EndDoc();
    void Abort();
    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }
    int PageNumber() const { return pageNumber_; }
    // Page size in canvas pixels (at Resolution dots per inch).
    int PageWidth() const;
    int PageHeight() const;
    int Resolution() const { return 150; }
    TPrinterOrientation Orientation = poPortrait;
    AnsiString Title;
    int Copies = 1;
    TCanvas* Canvas() const;
    // Where documents go instead of the printer: a PDF file (GBK name);
    // empty sends them to the system's printer.
    void SetOutputFile(const AnsiString& fileName) { outputFile_ = fileName; }

private:
    void FlushPage();
    std::unique_ptr<TPrinterImpl> impl_;
    AnsiString outputFile_;
    bool printing_ = false;
    bool aborted_ = false;
    int pageNumber_ = 0;
};
TPrinter* Printer();
