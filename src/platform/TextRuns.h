// Drawn text runs are kept and reused, and text is blended eight pixels a step
// where the processor can. The test seams switch both off, so that a test can
// compare with runs drawn afresh and blended one pixel at a time.
#pragma once

void SetKeepTextRuns(bool keep);
// How many runs this thread has laid from kept glyphs, without shaping.
long RunsLaidFromGlyphs();
// The widest registers the blend may use: 256 or 128 bits (as far as the
// processor has them), or 0 for one pixel at a time.
void SetBlendVectors(int widestBits);
