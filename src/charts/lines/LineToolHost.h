// What the drawing-tool palette needs of the main frame and of the active
// K-line pane. The main frame installs an implementation; until it does, the
// palette acts on nothing.
#pragma once

class LineToolHost {
public:
    virtual ~LineToolHost() = default;
    // The active pane is a K-line view.
    virtual bool ActivePaneIsKLine() = 0;
    // The active K-line pane deletes all its lines and rewrites its line file.
    virtual void DeleteAllLines() = 0;
    // The active K-line pane's spiral-calendar flag; the pane repaints.
    virtual void SetSpiralCalendar(bool on) = 0;
    // Clears the drawing-tool menu item of every K-line pane, last to first.
    virtual void ClearDrawToolMenuItems() = 0;
    // The main frame's line button goes up.
    virtual void SetLineButtonUp() = 0;
    // Gives the activation back to the main frame.
    virtual void ActivateMainFrame() = 0;
};

LineToolHost* GetLineToolHost();
void SetLineToolHost(LineToolHost* host);

// The tool the next press on a K-line chart uses: a kind code, 18 (delete a
// line) or -1 for none. The main frame and the chart set it back.
extern int PendingLineTool;
