#include "app/viewer_link.h"

namespace mirt {

// The viewer control arrives from its own branch; until then the window runs
// without a message viewer and these calls do nothing.
bool ViewerLink::Available() { return false; }
bool ViewerLink::Create(platform::HWND, int, int, int, int, int) {
  hwnd_ = nullptr;
  return false;
}
void ViewerLink::Configure(bool, int, int, int) {}
void ViewerLink::SetFont(const std::string&, int) {}
void ViewerLink::ShowText(const std::string&) {}
void ViewerLink::Clear() {}
int64_t ViewerLink::TextLength() const { return 0; }
std::string ViewerLink::Text(bool) const { return ""; }
bool ViewerLink::Modified() const { return false; }
bool ViewerLink::WordWrap() const { return false; }
void ViewerLink::SetWordWrap(bool) {}
bool ViewerLink::GridLines() const { return false; }
void ViewerLink::SetGridLines(bool) {}
bool ViewerLink::SyntaxColor() const { return false; }
void ViewerLink::SetSyntaxColor(bool) {}
void ViewerLink::NextBookmark() {}
void ViewerLink::PrevBookmark() {}
void ViewerLink::Undo() {}
void ViewerLink::Redo() {}
void ViewerLink::Cut() {}
void ViewerLink::Copy() {}
void ViewerLink::Delete() {}
void ViewerLink::Paste() {}
void ViewerLink::SelectAll() {}
void ViewerLink::FindNext(const std::string&, int, platform::HWND) {}

}  // namespace mirt
