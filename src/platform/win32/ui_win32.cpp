// The window system backend on real windows: the application window, the
// message loop and the message boxes. Forms and controls are in
// form_windows.cpp and control_windows.cpp.
//
// The application window is never seen: it has no size and no frame. It
// carries the application title, which the taskbar shows as the program's
// one button while any form is visible, and it owns the forms, which
// therefore have no buttons of their own. Activating it (from the taskbar)
// passes the activation on to the form last active.
#include "platform/win32/handler_guard.h"
#include "platform/win32/module_instance.h"
#include "platform/win32/sign_in_box.h"
#include "platform/win32/window_peers.h"
#include "platform/win32/text_calls.h"

namespace {

constexpr char kApplicationClass[] = "QuillmoorApplication";
constexpr UINT kActivateLastForm = WM_APP + 1;

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
        PostMessageA(hwnd, kActivateLastForm, 0, 0);
      return 0;
    case kActivateLastForm: {
      HWND form = LastActiveFormWindow();
      if (form && IsWindowVisible(form) && IsWindowEnabled(form) && GetActiveWindow() == hwnd)
        SetActiveWindow(form);
      return 0;
    }
    case WM_CLOSE:
      // "Close" on the taskbar button closes the main window, with its query.
      if (Application && Application->MainForm()) {
        TForm* main = Application->MainForm();
        RunHandler([main] { main->Close(); });
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // each form answers for itself
  }
  return SystemTextCalls().defWindowProc(hwnd, message, wParam, lParam);
}

class Win32Ui final : public UiBackend {
 public:
  void Initialize(const AnsiString& title) override {
    title_ = title;
    EnsureStarted();
    SystemTextCalls().setWindowText(application_, title_);
  }

  void SetTitle(const AnsiString& title) override {
    title_ = title;
    EnsureStarted();
    SystemTextCalls().setWindowText(application_, title_);
  }

  void FormCreated(TForm& form) override {
    EnsureStarted();
    CreateFormWindow(form, application_);
  }

  void FormDestroyed(TForm& form) override {
    DestroyFormWindow(form);
    UpdateApplicationWindow();
  }

  void FormVisibilityChanged(TForm& form) override {
    // The taskbar button appears before the form and goes after it.
    if (form.Visible()) ShowApplicationWindow(true);
    ShowFormWindow(form);
    UpdateApplicationWindow();
  }

  void FormEnabledChanged(TForm& form) override {
    FormPeer* peer = PeerOf(form);
    if (!peer || !peer->hwnd) return;
    EnableWindow(peer->hwnd, form.Enabled() ? TRUE : FALSE);
    // A message box that closed while its owner was disabled could not hand
    // the activation back; the owner takes it once it is enabled again.
    if (form.Enabled() && peer->hwnd == reactivate_) {
      reactivate_ = nullptr;
      if (IsWindowVisible(peer->hwnd)) SetActiveWindow(peer->hwnd);
    }
  }

  void FormBoundsChanged(TForm& form) override { ApplyFormSize(form); }

  void FormRepaint(TForm& form) override {
    FormPeer* peer = PeerOf(form);
    if (!peer || !peer->hwnd) return;
    RedrawWindow(peer->hwnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }

  void ControlChanged(TControl& control) override {
    FormPeer* form = control.Owner() ? PeerOf(*control.Owner()) : nullptr;
    ControlPeer* peer = PeerOf(control);
    if (form && peer) SyncControlWindow(*form, *peer);
  }

  void ControlRepaint(TControl& control) override {
    // The control's area of the form is painted again with all that lies on
    // it, as for a control drawn on its form.
    FormPeer* form = control.Owner() ? PeerOf(*control.Owner()) : nullptr;
    if (!form || !form->hwnd) return;
    RECT area = ControlBounds(*form, control);
    RedrawWindow(form->hwnd, &area, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }

  void RunMessageLoop() override {
    MSG message;
    while (SystemTextCalls().getMessage(&message, nullptr, 0, 0) > 0) Dispatch(message);
  }

  void ProcessMessages() override {
    MSG message;
    while (SystemTextCalls().peekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The quit request belongs to the message loop: put it back for it.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      Dispatch(message);
    }
  }

  void PostQuit(int exitCode) override { ::PostQuitMessage(exitCode); }

  int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
    return ShowBox(text, caption, flags);
  }

  bool SignInBox(const SignInBoxTexts& texts, SignInBoxAnswer* answer) override {
    HWND owner = BoxOwner();
    const bool given = ShowSignInBox(owner, texts, answer);
    if (owner && IsWindow(owner)) {
      if (IsWindowEnabled(owner))
        SetActiveWindow(owner);
      else
        reactivate_ = owner;
    }
    return given;
  }

  void ErrorBox(const AnsiString& text, const AnsiString& caption) override {
    ShowBox(text, caption, MB_ICONERROR | MB_OK);
  }

  void FatalBox(const AnsiString& text, const AnsiString& caption) override {
    SystemTextCalls().messageBox(nullptr, text, caption, MB_ICONERROR | MB_OK | MB_TASKMODAL);
  }

 private:
  void EnsureStarted() {
    if (application_) return;
    HINSTANCE instance = ModuleInstance();
    RegisterControlClasses(instance);
    RegisterFormClass(instance);

    SystemTextCalls().registerClass(kApplicationClass, &ApplicationProc, instance, 0,
                                    LoadCursorA(nullptr, kArrowCursor), nullptr);

    int left = GetSystemMetrics(SM_CXSCREEN) / 2, top = GetSystemMetrics(SM_CYSCREEN) / 2;
    // No caption: a window manager that decorates by style (as under Wine)
    // draws nothing for it either. The system menu and minimise box let the
    // taskbar button minimise and restore the program.
    application_ = SystemTextCalls().createWindow(
        WS_EX_APPWINDOW, kApplicationClass, title_,
        WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, left, top, 0, 0, nullptr,
        nullptr, instance, nullptr);
    auto icon = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, 0, 0,
                                              LR_DEFAULTSIZE | LR_SHARED));
    if (icon) {
      SendMessageA(application_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
      SendMessageA(application_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
  }

  void ShowApplicationWindow(bool show) {
    if (!application_ || (IsWindowVisible(application_) != FALSE) == show) return;
    ShowWindow(application_, show ? SW_SHOWNOACTIVATE : SW_HIDE);
  }

  void UpdateApplicationWindow() { ShowApplicationWindow(AnyFormVisible()); }

  static void Dispatch(MSG& message) {
    if (TranslateFormKey(message)) return;
    TranslateMessage(&message);
    SystemTextCalls().dispatchMessage(&message);
  }

  // The box's owner is the program's active window, if it has one.
  static HWND BoxOwner() {
    HWND active = GetActiveWindow();
    return FormPeerOfWindow(active) && IsWindowVisible(active) ? active : nullptr;
  }

  int ShowBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
    HWND owner = BoxOwner();
    // Without a visible window of ours (the warning at start-up) the box must
    // still come to the front, or the keyboard cannot answer it.
    UINT style = flags | (owner ? 0 : MB_SETFOREGROUND);
    int result = SystemTextCalls().messageBox(owner, text, caption, style);
    if (owner && IsWindow(owner)) {
      if (IsWindowEnabled(owner))
        SetActiveWindow(owner);
      else
        reactivate_ = owner;  // taken up when the application enables it again
    }
    return result;
  }

  AnsiString title_;
  HWND application_ = nullptr;
  HWND reactivate_ = nullptr;
};

Win32Ui& WindowSystem() {
  static Win32Ui backend;
  return backend;
}

UiBackend* g_override = nullptr;

}  // namespace

UiBackend& Ui() { return g_override ? *g_override : static_cast<UiBackend&>(WindowSystem()); }

void SetUi(UiBackend* backend) { g_override = backend; }
