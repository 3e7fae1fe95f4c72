// Drawn text runs are kept and reused. The test seam turns that off, so that
// a test can compare kept runs with runs drawn afresh.
#pragma once

void SetKeepTextRuns(bool keep);
