// Until the keyboard layout, the fast panel and the quick-deal bar are built
// in their own files, the entry has none of them. Those files replace this one.
#include "tradingui/orderentry/TOrderEntry.h"

void TOrderEntry::BuildKeyboardLayout() {}
void TOrderEntry::BuildFastPanel() {}
void TOrderEntry::BuildQuickDealBar() {}
void TOrderEntry::SyncQuickDealPanel(int) {}
bool TOrderEntry::RunLayoutHandler(const std::string&, const char*, int) { return false; }
bool TOrderEntry::LayoutKey(WORD, bool) { return false; }
void TOrderEntry::ArrangeLayouts() {}
