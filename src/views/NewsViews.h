// The information panes the main frame installs at start-up.
#pragma once

// Installs the factories of the F10 pane (0x2004) and the news pane (0x2003).
void RegisterNewsViews();
