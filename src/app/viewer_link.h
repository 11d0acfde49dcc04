// The main window's calls into the message viewer, in one place: the viewer
// is its own window class, and the window only ever needs these operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace mirt {

class ViewerLink {
 public:
  // Creates the viewer in dialog units of the main window; false when it
  // cannot be created.
  bool Create(platform::HWND parent, int id, int x, int y, int w, int h);
  platform::HWND Hwnd() const { return hwnd_; }
  // Whether this build has the viewer control at all.
  static bool Available();

  void Configure(bool syntaxColor, int wordWrap, int keywordCase, int gridLines);
  void SetFont(const std::string& face, int points);
  // Shows a topic's text: set, bookmark the reply lines, refresh.
  void ShowText(const std::string& text);
  void Clear();
  int64_t TextLength() const;
  std::string Text(bool selectionOnly) const;
  bool Modified() const;
  bool WordWrap() const;
  void SetWordWrap(bool on);
  bool GridLines() const;
  void SetGridLines(bool on);
  bool SyntaxColor() const;
  void SetSyntaxColor(bool on);
  void NextBookmark();
  void PrevBookmark();
  void Undo();
  void Redo();
  void Cut();
  void Copy();
  void Delete();
  void Paste();
  void SelectAll();
  // F3: the next place of any of the search box's words after the caret;
  // Shift+F3 (backwards): the one before the selection.
  void FindNext(const std::string& searchText, int searchMode, platform::HWND searchBox, bool backwards = false);

  // Hit highlighting: marks every place of the search's words in whatever
  // text is shown, until cleared. A blank text clears.
  void SetHitWords(const std::string& searchText, int searchMode);
  void ClearHitWords() { SetHitWords("", 0); }
  bool HasHitWords() const { return hitsOn_; }
  int64_t HitCount() const;
  // Selects the first hit and scrolls it onto the second row; false when the
  // text has none.
  bool ShowFirstHit();

 private:
  platform::HWND hwnd_ = nullptr;
  bool hitsOn_ = false;
  std::string hitText_;
  int hitMode_ = 0;
};

}  // namespace mirt
