// Drawn text runs can be kept and reused (off by default for now). The test
// seam switches it, so that a test can compare kept runs with runs drawn afresh.
#pragma once

void SetKeepTextRuns(bool keep);
