// Drawn text runs are kept and reused, and text is blended eight pixels a step
// where the processor can. The test seams switch both off, so that a test can
// compare with runs drawn afresh and blended one pixel at a time.
#pragma once

void SetKeepTextRuns(bool keep);
void SetBlendVectors(bool on);
