// The forms as top-level windows: frame and size, show and hide, the focus
// on activation, button presses, close requests and keyboard navigation.
#include <algorithm>

#include "platform/win32/handler_guard.h"
#include "platform/win32/module_instance.h"
#include "platform/win32/window_peers.h"
#include "platform/win32/ui_fonts.h"
#include "platform/win32/text_calls.h"

namespace {

constexpr char kFormClass[] = "QuillmoorForm";

bool g_formClass = false;
std::vector<FormPeer*> g_forms;  // every live form window, in creation order
HWND g_lastActive = nullptr;

DWORD FormStyle(const TForm& form) {
  DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  bool sizeable = form.BorderStyle == TBorderStyle::Sizeable;
  if (sizeable) style |= WS_THICKFRAME;
  // Without border icons the caption has no system menu and no buttons, so
  // the frame itself offers no way to close the window.
  if (!form.BorderIconsEmpty) style |= WS_SYSMENU | (sizeable ? WS_MINIMIZEBOX | WS_MAXIMIZEBOX : 0);
  return style;
}

DWORD FormExStyle(const TForm& form) {
  return form.BorderStyle == TBorderStyle::Dialog ? WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE
                                                  : WS_EX_WINDOWEDGE;
}

// The outer size: given outright, or grown from the designed client size by
// the frame and the caption.
SIZE OuterSize(const TForm& form) {
  RECT frame{0, 0, form.ClientWidth, form.ClientHeight};
  AdjustWindowRectEx(&frame, FormStyle(form), FALSE, FormExStyle(form));
  SIZE size;
  size.cx = form.OuterWidth > 0 ? form.OuterWidth : frame.right - frame.left;
  size.cy = form.OuterHeight > 0 ? form.OuterHeight : frame.bottom - frame.top;
  return size;
}

ControlPeer* ControlPeerById(FormPeer& form, int id) {
  for (ControlPeer* peer : form.controls)
    if (peer->id == id) return peer;
  return nullptr;
}

ControlPeer* ControlPeerByWindow(FormPeer& form, HWND hwnd) {
  for (ControlPeer* peer : form.controls)
    if (peer->hwnd == hwnd) return peer;
  return nullptr;
}

// The top-level window a window belongs to: its chain of parents up to the
// first window that is no child. GetAncestor tells the same, but Windows 95
// lacks it.
HWND TopLevelWindowOf(HWND hwnd) {
  while (hwnd && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = GetParent(hwnd);
  return hwnd;
}

bool CanTakeFocus(HWND hwnd) {
  return hwnd && IsWindow(hwnd) && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

// The buttons that take part in keyboard navigation, in tab order.
std::vector<ControlPeer*> TabStops(FormPeer& form) {
  std::vector<ControlPeer*> stops;
  for (ControlPeer* peer : form.controls)
    if (peer->control->Kind() == ControlKind::Button && peer->control->TabOrder >= 0 &&
        peer->control->Visible() && CanTakeFocus(peer->hwnd))
      stops.push_back(peer);
  std::stable_sort(stops.begin(), stops.end(), [](const ControlPeer* a, const ControlPeer* b) {
    return a->control->TabOrder < b->control->TabOrder;
  });
  return stops;
}

void SelectNext(FormPeer& form, bool forward) {
  std::vector<ControlPeer*> stops = TabStops(form);
  if (stops.empty()) return;
  HWND focus = GetFocus();
  auto current = std::find_if(stops.begin(), stops.end(),
                              [focus](const ControlPeer* peer) { return peer->hwnd == focus; });
  size_t count = stops.size();
  size_t next;
  if (current == stops.end())
    next = forward ? 0 : count - 1;
  else
    next = (static_cast<size_t>(current - stops.begin()) + (forward ? 1 : count - 1)) % count;
  SetFocus(stops[next]->hwnd);
}

// A window that becomes active gets back the control it had; without one,
// the focus goes to the first visible button in tab order.
void FocusOnActivation(FormPeer& form) {
  if (form.savedFocus && CanTakeFocus(form.savedFocus) && IsChild(form.hwnd, form.savedFocus)) {
    SetFocus(form.savedFocus);
    return;
  }
  form.savedFocus = nullptr;
  if (TButton* button = form.form->FirstFocusableButton()) {
    ControlPeer* peer = PeerOf(*button);
    if (peer && CanTakeFocus(peer->hwnd)) {
      SetFocus(peer->hwnd);
      return;
    }
  }
  SetFocus(form.hwnd);
}

void PressButton(FormPeer& form, int id) {
  ControlPeer* peer = ControlPeerById(form, id);
  if (!peer || peer->control->Kind() != ControlKind::Button || !peer->control->Visible()) return;
  auto* button = static_cast<TButton*>(peer->control);
  RunHandler([button] { button->Click(); });
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // The creation parameter lies at the same place for ANSI and wide windows.
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* peer = reinterpret_cast<FormPeer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!peer || !peer->form) return SystemTextCalls().defWindowProc(hwnd, message, wParam, lParam);
  TForm& form = *peer->form;

  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        PressButton(*peer, LOWORD(wParam));
        return 0;
      }
      break;

    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) peer->savedFocus = focus;
        return 0;
      }
      g_lastActive = hwnd;
      if (!HIWORD(wParam)) FocusOnActivation(*peer);  // not while minimised
      return 0;

    case WM_CLOSE:
      // The close request of the frame or of the keyboard runs the form's own
      // close, with its close query; the window is never destroyed here.
      RunHandler([&form] { form.Close(); });
      return 0;

    case WM_QUERYENDSESSION: {
      // The system is ending the session: the close query runs, and its
      // answer is the program's.
      bool canClose = true;
      RunHandler([&form, &canClose] {
        if (form.OnCloseQuery) form.OnCloseQuery(&form, canClose);
      });
      return canClose ? TRUE : FALSE;
    }

    case WM_SIZE:
      LayoutAlignedControls(*peer);
      break;

    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      if (g_lastActive == hwnd) g_lastActive = nullptr;
      break;
  }
  return SystemTextCalls().defWindowProc(hwnd, message, wParam, lParam);
}

HICON LoadFormIcon(const std::string& name, int size) {
  // Resource names are ASCII. Without a name of its own, a form shows the
  // program's icon.
  std::string resource = name.empty() ? "MAINICON" : name;
  auto icon = static_cast<HICON>(
      LoadImageA(ModuleInstance(), resource.c_str(), IMAGE_ICON, size, size, LR_SHARED));
  return icon ? icon : LoadIconA(nullptr, kApplicationIcon);
}

void CenterOnScreen(HWND hwnd) {
  RECT outer;
  GetWindowRect(hwnd, &outer);
  int width = outer.right - outer.left, height = outer.bottom - outer.top;
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void RegisterFormClass(HINSTANCE instance) {
  if (g_formClass) return;
  g_formClass = SystemTextCalls().registerClass(
      kFormClass, &FormProc, instance, 0, LoadCursorA(nullptr, kArrowCursor),
      reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
}

void CreateFormWindow(TForm& form, HWND owner) {
  auto* peer = new FormPeer;
  peer->form = &form;
  form.peerData = peer;
  g_forms.push_back(peer);

  SIZE size = OuterSize(form);
  peer->hwnd = SystemTextCalls().createWindow(FormExStyle(form), kFormClass, form.Caption, FormStyle(form), 0,
                               0, size.cx, size.cy, owner, nullptr, ModuleInstance(), peer);
  if (!peer->hwnd) return;

  peer->font = CreateUiFont(form.Font);
  SendMessageA(peer->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(peer->font), FALSE);
  peer->bigIcon = LoadFormIcon(form.Icon, GetSystemMetrics(SM_CXICON));
  peer->smallIcon = LoadFormIcon(form.Icon, GetSystemMetrics(SM_CXSMICON));
  SendMessageA(peer->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(peer->bigIcon));
  SendMessageA(peer->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(peer->smallIcon));

  const std::vector<TControl*>& controls = form.Controls();
  for (size_t i = 0; i < controls.size(); ++i)
    peer->controls.push_back(CreateControlWindow(*peer, *controls[i], static_cast<int>(i)));
  // Stack them as listed: each one goes on top of those before it, so the
  // first (the picture) ends at the bottom.
  for (ControlPeer* control : peer->controls)
    if (control->hwnd)
      SetWindowPos(control->hwnd, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void DestroyFormWindow(TForm& form) {
  FormPeer* peer = PeerOf(form);
  if (!peer) return;
  g_forms.erase(std::remove(g_forms.begin(), g_forms.end(), peer), g_forms.end());
  for (ControlPeer* control : peer->controls) DestroyControlPeer(control);
  if (peer->hwnd && IsWindow(peer->hwnd)) DestroyWindow(peer->hwnd);
  if (peer->font) DeleteObject(peer->font);
  form.peerData = nullptr;
  delete peer;
}

void ShowFormWindow(TForm& form) {
  FormPeer* peer = PeerOf(form);
  if (!peer || !peer->hwnd) return;
  bool shown = IsWindowVisible(peer->hwnd) != FALSE;
  if (form.Visible() == shown) return;
  if (form.Visible()) {
    if (form.ScreenCenter) CenterOnScreen(peer->hwnd);
    ShowWindow(peer->hwnd, SW_SHOW);
    UpdateWindow(peer->hwnd);
  } else {
    ShowWindow(peer->hwnd, SW_HIDE);
  }
}

void ApplyFormSize(TForm& form) {
  FormPeer* peer = PeerOf(form);
  if (!peer || !peer->hwnd) return;
  SIZE size = OuterSize(form);
  SetWindowPos(peer->hwnd, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

FormPeer* FormPeerOfWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  for (FormPeer* peer : g_forms)
    if (peer->hwnd == hwnd) return peer;
  return nullptr;
}

bool AnyFormVisible() {
  return std::any_of(g_forms.begin(), g_forms.end(), [](const FormPeer* peer) {
    return peer->hwnd && IsWindowVisible(peer->hwnd);
  });
}

HWND LastActiveFormWindow() {
  return FormPeerOfWindow(g_lastActive) ? g_lastActive : nullptr;
}

// Tab and the arrow keys move between the buttons in tab order; Enter
// presses the focused button. No button is a default button, so Enter with
// no button focused does nothing.
bool TranslateFormKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  HWND root = TopLevelWindowOf(message.hwnd);
  FormPeer* form = FormPeerOfWindow(root);
  if (!form || !IsWindowEnabled(root)) return false;
  switch (message.wParam) {
    case VK_TAB:
      SelectNext(*form, GetKeyState(VK_SHIFT) >= 0);
      return true;
    case VK_LEFT:
    case VK_UP:
      SelectNext(*form, false);
      return true;
    case VK_RIGHT:
    case VK_DOWN:
      SelectNext(*form, true);
      return true;
    case VK_RETURN: {
      ControlPeer* focused = ControlPeerByWindow(*form, GetFocus());
      if (!focused || focused->control->Kind() != ControlKind::Button) return false;
      PressButton(*form, focused->id);
      return true;
    }
    default:
      return false;
  }
}
