// A window's scroll bars: SetScrollInfo's range, page and position (kept
// inside the range, SIF_DISABLENOSCROLL keeping a bar that cannot scroll),
// and the user's actions on a bar as WM_HSCROLL and WM_VSCROLL.
#include <QTimer>
#include <algorithm>

#include "platform/window_host.h"
#include "platform/window_state.h"

namespace platform {

using namespace window_state;

// The thumb's release sends SB_THUMBPOSITION with the last tracked position, then SB_ENDSCROLL,
// then resets the bar from the stored info. win is checked between the sends, since a handler may
// destroy the window.
void window_state::CreateScrollBars(Window::Host* host, DWORD style) {
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) {
      QScrollBar* sb = new MarkedScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, host, bar);
      sb->setFocusPolicy(Qt::NoFocus);
      sb->hide();
      host->bars[bar] = sb;
      QObject::connect(sb, &QScrollBar::actionTriggered, host,
                       [host, bar](int action) { host->ScrollAction(bar, action); });
      QObject::connect(sb, &QScrollBar::sliderReleased, host, [host, bar]() {
        if (!host->win) return;
        const int pos = host->info[bar].nTrackPos;
        SendMessage(host->win, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
        if (host->win) SendMessage(host->win, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL, 0);
        if (host->win) host->SyncBar(bar);
      });
    }
  }
}

// The bar's maximum is the last position that still shows a full page: nMin 0, nMax 99 and nPage
// 10 give 90. syncingBars makes ScrollAction ignore any action reported during these updates.
void Window::Host::SyncBar(int bar) {
  QScrollBar* sb = bars[bar];
  if (!sb) return;
  const SCROLLINFO& si = info[bar];
  const int page = static_cast<int>(si.nPage);
  const int maxPos = std::max(si.nMin, si.nMax - std::max(page - 1, 0));
  syncingBars = true;
  sb->setRange(si.nMin, maxPos);
  sb->setPageStep(std::max(1, page));
  sb->setSingleStep(1);
  sb->setValue(si.nPos);
  syncingBars = false;
}

// A drag saves the slider position as nTrackPos for the release message. Other actions send their
// code and SB_ENDSCROLL, then reset the bar on the next event-loop pass, after Qt has applied its
// own step, so the stored position alone decides where the bar ends up.
void Window::Host::ScrollAction(int bar, int action) {
  if (!win || syncingBars) return;
  QScrollBar* sb = bars[bar];
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
  }
  const UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  if (code == SB_THUMBTRACK) {
    info[bar].nTrackPos = sb->sliderPosition();
    SendMessage(win, msg, MAKEWPARAM(SB_THUMBTRACK, info[bar].nTrackPos), 0);
    return;  // the thumb stays where the user holds it
  }
  SendMessage(win, msg, MAKEWPARAM(code, 0), 0);
  if (win) SendMessage(win, msg, SB_ENDSCROLL, 0);
  // The program decides the new position; undo the bar's own step.
  if (win) QTimer::singleShot(0, this, [this, bar]() { SyncBar(bar); });
}

// Only the fields named in fMask change. The position is then clamped, so range 0..99 with page 10
// turns nPos 95 into 90. A page larger than nMax - nMin makes the bar unscrollable, and showing or
// hiding it relays out the host. The clamped position is returned even when no such bar exists.
int Window::SetScrollInfo(int bar, const SCROLLINFO& si, bool redraw) {
  if (!host_ || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  SCROLLINFO& cur = host_->info[bar];
  if (si.fMask & SIF_RANGE) {
    cur.nMin = si.nMin;
    cur.nMax = si.nMax;
  }
  if (si.fMask & SIF_PAGE) cur.nPage = si.nPage;
  if (si.fMask & SIF_POS) cur.nPos = si.nPos;
  // Once set, the flag keeps an unscrollable bar shown but disabled in later calls too.
  if (si.fMask & SIF_DISABLENOSCROLL) host_->barDisabledNoScroll[bar] = true;
  // Keep the position inside the range, as Windows does.
  const int page = static_cast<int>(cur.nPage);
  const int maxPos = std::max(cur.nMin, cur.nMax - std::max(page - 1, 0));
  cur.nPos = std::clamp(cur.nPos, cur.nMin, maxPos);
  if (!host_->bars[bar]) return cur.nPos;
  const bool scrollable = cur.nMax > cur.nMin && (page == 0 || page <= cur.nMax - cur.nMin);
  const bool show = scrollable || host_->barDisabledNoScroll[bar];
  host_->bars[bar]->setEnabled(scrollable);
  if (show != host_->barShown[bar]) {
    host_->barShown[bar] = show;
    host_->OnResized();
  }
  host_->SyncBar(bar);
  (void)redraw;
  return cur.nPos;
}

// Fields not named in fMask keep whatever the caller put there.
bool Window::GetScrollInfo(int bar, SCROLLINFO& si) const {
  if (!host_ || (bar != SB_HORZ && bar != SB_VERT)) return false;
  const SCROLLINFO& cur = host_->info[bar];
  if (si.fMask & SIF_RANGE) {
    si.nMin = cur.nMin;
    si.nMax = cur.nMax;
  }
  if (si.fMask & SIF_PAGE) si.nPage = cur.nPage;
  if (si.fMask & SIF_POS) si.nPos = cur.nPos;
  if (si.fMask & SIF_TRACKPOS) si.nTrackPos = cur.nTrackPos;
  return true;
}

// Only a bar created from the window's style can be shown, and a later SetScrollInfo may show or
// hide it again according to its range.
void Window::ShowScrollBar(int bar, bool show) {
  if (!host_ || (bar != SB_HORZ && bar != SB_VERT) || !host_->bars[bar]) return;
  if (host_->barShown[bar] == show) return;
  host_->barShown[bar] = show;
  host_->OnResized();
}

bool Window::IsScrollBarVisible(int bar) const {
  return host_ && (bar == SB_HORZ || bar == SB_VERT) && host_->barShown[bar];
}

}  // namespace platform
