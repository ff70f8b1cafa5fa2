// The controls of a form as child windows: system buttons and progress bars,
// and windows of the program's own classes for pictures and labels.
//
// Every child clips its siblings, so the stacking order alone decides what
// shows where, whatever order the system paints them in. A transparent label
// therefore cannot rely on the picture being painted beneath it: it paints
// the part of the picture it covers itself, then its text.
#include <algorithm>

#include "platform/win32/module_instance.h"
#include "platform/win32/window_peers.h"
#include "platform/win32/ui_fonts.h"
#include "platform/win32/text_calls.h"

namespace {

constexpr char kImageClass[] = "QuillmoorImage";
constexpr char kLabelClass[] = "QuillmoorLabel";
constexpr int kFirstControlId = 100;

ControlPeer* ControlPeerOfWindow(HWND hwnd) {
  return reinterpret_cast<ControlPeer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// Draws an image control's picture with the control's top-left corner at
// (left, top) of the device context: unscaled, from the picture's top-left,
// clipped to the control's size.
void DrawPicture(HDC target, const ControlPeer& image, int left, int top, int width, int height) {
  if (!image.picture) return;
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ old = SelectObject(source, image.picture);
  BitBlt(target, left, top, std::min(width, image.pictureWidth),
         std::min(height, image.pictureHeight), source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

void PaintImage(HWND hwnd, ControlPeer& peer) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  // Only what the picture leaves uncovered gets the face colour, so the
  // picture itself is drawn once and does not flicker.
  HRGN rest = CreateRectRgnIndirect(&client);
  HRGN covered = CreateRectRgn(0, 0, peer.picture ? peer.pictureWidth : 0,
                               peer.picture ? peer.pictureHeight : 0);
  CombineRgn(rest, rest, covered, RGN_DIFF);
  FillRgn(dc, rest, GetSysColorBrush(COLOR_BTNFACE));
  DeleteObject(covered);
  DeleteObject(rest);
  DrawPicture(dc, peer, 0, 0, client.right, client.bottom);
  EndPaint(hwnd, &paint);
}

UINT LabelFormat(const TLabel& label) {
  UINT format = DT_EXPANDTABS | DT_SINGLELINE | DT_NOCLIP;
  switch (label.Alignment) {
    case TAlignment::Center: return format | DT_CENTER;
    case TAlignment::RightJustify: return format | DT_RIGHT;
    default: return format | DT_LEFT;
  }
}

// The label is painted into memory first and copied at once, so that a
// change of text never shows the background without the text.
void PaintLabel(HWND hwnd, ControlPeer& peer) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  int width = client.right, height = client.bottom;
  FormPeer* form = FormPeerOfWindow(GetParent(hwnd));
  if (width > 0 && height > 0 && form) {
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP buffer = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldBitmap = SelectObject(memory, buffer);
    FillRect(memory, &client, GetSysColorBrush(COLOR_BTNFACE));

    const auto& label = static_cast<const TLabel&>(*peer.control);
    if (label.Transparent) {
      // The pictures stacked below the label show through it.
      RECT self = ControlBounds(*form, label);
      for (ControlPeer* below : form->controls) {
        if (below == &peer) break;
        if (below->control->Kind() != ControlKind::Image || !IsWindowVisible(below->hwnd)) continue;
        RECT image = ControlBounds(*form, *below->control);
        HRGN clip = CreateRectRgn(image.left - self.left, image.top - self.top,
                                  image.right - self.left, image.bottom - self.top);
        SelectClipRgn(memory, clip);
        DrawPicture(memory, *below, image.left - self.left, image.top - self.top,
                    image.right - image.left, image.bottom - image.top);
        SelectClipRgn(memory, nullptr);
        DeleteObject(clip);
      }
    }

    HGDIOBJ oldFont = SelectObject(memory, peer.ownFont ? peer.ownFont : form->font);
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, GetSysColor(COLOR_WINDOWTEXT));
    RECT text = client;
    SystemTextCalls().drawText(memory, peer.text, &text, LabelFormat(label));
    SelectObject(memory, oldFont);

    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(buffer);
    DeleteDC(memory);
  }
  EndPaint(hwnd, &paint);
}

LRESULT CALLBACK OwnControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // The creation parameter lies at the same place for ANSI and wide windows.
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  ControlPeer* peer = ControlPeerOfWindow(hwnd);
  if (peer && peer->control) {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;  // the paint covers every pixel
      case WM_PAINT:
        if (peer->control->Kind() == ControlKind::Image)
          PaintImage(hwnd, *peer);
        else
          PaintLabel(hwnd, *peer);
        return 0;
      case WM_NCHITTEST:
        return HTTRANSPARENT;  // clicks go to the window below, as on a drawn control
      case WM_NCDESTROY:
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        break;
    }
  }
  return SystemTextCalls().defWindowProc(hwnd, message, wParam, lParam);
}

void RegisterOwnClass(HINSTANCE instance, const char* name) {
  SystemTextCalls().registerClass(name, &OwnControlProc, instance, CS_HREDRAW | CS_VREDRAW,
                                  LoadCursorA(nullptr, kArrowCursor), nullptr);
}

void LoadPicture(ControlPeer& peer, const std::string& resourceName) {
  if (resourceName.empty()) return;
  // Resource names are ASCII.
  peer.picture = static_cast<HBITMAP>(LoadImageA(ModuleInstance(), resourceName.c_str(),
                                                 IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP info{};
  if (peer.picture && GetObjectA(peer.picture, sizeof info, &info)) {
    peer.pictureWidth = info.bmWidth;
    peer.pictureHeight = info.bmHeight;
  }
}

void ApplyProgress(ControlPeer& peer, bool force) {
  const auto& bar = static_cast<const TProgressBar&>(*peer.control);
  if (force || bar.Min != peer.rangeMin || bar.Max != peer.rangeMax) {
    peer.rangeMin = bar.Min;
    peer.rangeMax = bar.Max;
    // PBM_SETRANGE32 needs the common controls of Internet Explorer 3; the
    // 16-bit range of every version serves whenever the bounds fit in it.
    if (bar.Min >= 0 && bar.Max >= 0 && bar.Min <= 0xFFFF && bar.Max <= 0xFFFF)
      SendMessageA(peer.hwnd, PBM_SETRANGE, 0, MAKELPARAM(bar.Min, bar.Max));
    else
      SendMessageA(peer.hwnd, PBM_SETRANGE32, static_cast<WPARAM>(bar.Min),
                   static_cast<LPARAM>(bar.Max));
    force = true;
  }
  // Given as is: the bar itself shows a value beyond its maximum as full.
  if (force || bar.Position() != peer.position) {
    peer.position = bar.Position();
    SendMessageA(peer.hwnd, PBM_SETPOS, static_cast<WPARAM>(bar.Position()), 0);
  }
}

}  // namespace

void RegisterControlClasses(HINSTANCE instance) {
  // Registers the progress bar among the common controls. Unlike
  // InitCommonControlsEx, it is in the common controls of every version,
  // Windows 95's first included.
  InitCommonControls();
  RegisterOwnClass(instance, kImageClass);
  RegisterOwnClass(instance, kLabelClass);
}

RECT ControlBounds(const FormPeer& form, const TControl& control) {
  if (control.Kind() == ControlKind::Image &&
      static_cast<const TImage&>(control).Align == TAlign::Client) {
    RECT client{};
    GetClientRect(form.hwnd, &client);
    return client;
  }
  return RECT{control.Left, control.Top, control.Left + control.Width,
              control.Top + control.Height};
}

ControlPeer* CreateControlWindow(FormPeer& form, TControl& control, int index) {
  auto* peer = new ControlPeer;
  peer->control = &control;
  peer->id = kFirstControlId + index;
  peer->text = control.Caption();

  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (control.Visible() ? WS_VISIBLE : 0);
  const char* className = kLabelClass;
  switch (control.Kind()) {
    case ControlKind::Button:
      className = "BUTTON";
      style |= BS_PUSHBUTTON | (control.TabOrder >= 0 ? WS_TABSTOP : 0);
      break;
    case ControlKind::Label:
      peer->ownFont = CreateUiFont(static_cast<TLabel&>(control).Font);
      break;
    case ControlKind::Image:
      className = kImageClass;
      LoadPicture(*peer, static_cast<TImage&>(control).Picture);
      break;
    case ControlKind::ProgressBar:
      className = PROGRESS_CLASSA;
      break;
  }
  RECT bounds = ControlBounds(form, control);
  peer->hwnd = SystemTextCalls().createWindow(0, className, peer->text, style, bounds.left, bounds.top,
                               bounds.right - bounds.left, bounds.bottom - bounds.top, form.hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(peer->id)),
                               ModuleInstance(), peer);
  if (peer->hwnd) {
    SendMessageA(peer->hwnd, WM_SETFONT,
                 reinterpret_cast<WPARAM>(peer->ownFont ? peer->ownFont : form.font), FALSE);
    if (control.Kind() == ControlKind::ProgressBar) ApplyProgress(*peer, true);
  }
  control.peerData = peer;
  return peer;
}

void DestroyControlPeer(ControlPeer* peer) {
  if (!peer) return;
  if (peer->hwnd && IsWindow(peer->hwnd)) DestroyWindow(peer->hwnd);
  if (peer->ownFont) DeleteObject(peer->ownFont);
  if (peer->picture) DeleteObject(peer->picture);
  if (peer->control) peer->control->peerData = nullptr;
  delete peer;
}

void SyncControlWindow(FormPeer& form, ControlPeer& peer) {
  if (!peer.hwnd) return;
  TControl& control = *peer.control;

  ControlKind kind = control.Kind();
  if (kind == ControlKind::Button || kind == ControlKind::Label) {
    if (control.Caption() != peer.text) {
      peer.text = control.Caption();
      SystemTextCalls().setWindowText(peer.hwnd, peer.text);
      // The whole label is painted again, background included, so no trace
      // of the old text remains.
      if (kind == ControlKind::Label) InvalidateRect(peer.hwnd, nullptr, FALSE);
    }
  }
  if (kind == ControlKind::ProgressBar) ApplyProgress(peer, false);

  RECT wanted = ControlBounds(form, control);
  RECT now{};
  GetWindowRect(peer.hwnd, &now);
  MapWindowPoints(nullptr, form.hwnd, reinterpret_cast<POINT*>(&now), 2);
  if (!EqualRect(&wanted, &now))
    MoveWindow(peer.hwnd, wanted.left, wanted.top, wanted.right - wanted.left,
               wanted.bottom - wanted.top, TRUE);

  bool shown = (GetWindowLongA(peer.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != control.Visible()) {
    // A hidden control gives up any claim to the focus; the next activation
    // then goes to the first button in tab order.
    if (!control.Visible() && form.savedFocus == peer.hwnd) form.savedFocus = nullptr;
    ShowWindow(peer.hwnd, control.Visible() ? SW_SHOWNA : SW_HIDE);
  }
}

void LayoutAlignedControls(FormPeer& form) {
  for (ControlPeer* peer : form.controls)
    if (peer->control->Kind() == ControlKind::Image) SyncControlWindow(form, *peer);
}
