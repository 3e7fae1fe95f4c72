// What the information views do alike with the text of their read-only box:
// copy, save as a text file and print (controls/TextPrinting.h).
#pragma once

#include "controls/TextPrinting.h"
#include "platform/Text.h"
#include "platform/Vcl.h"

#include <string>

// The display settings' text font (FONT02) at the zoom steps, in color.
void ApplyInfoFont(TFont* font, int zoomSteps, TColor color);

// The selection, or the whole text when nothing is selected.
void CopyInfoText(TRichEdit* box);

// The file name to write: ".txt" appended unless the name after its last
// "\" (or "/") holds a ".".
std::string SaveNameWithExtension(const std::string& name);
// Writes each line (at most 1023 bytes of it) followed by "\r\n"; false
// when the file cannot be written.
bool SaveInfoText(const TStrings& lines, const std::string& name);
// Runs the save dialog and writes the text under the name chosen.
void SaveInfoTextAs(TComponent* owner, const TStrings& lines, size_t maxName);
