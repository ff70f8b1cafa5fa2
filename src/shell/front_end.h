// What the update engine tells whoever runs it, and the little it asks of
// them: one narrow interface, implemented by the program's windows, by the
// unattended mode for administrators and by the tests' recording front end.
// No step of the engine touches a window; everything a person sees, and the
// one question a person must answer, passes here.
#pragma once

#include <cstdint>

#include "platform/bytes.h"

// Everything the engine tells a person. Each comes with its text and caption
// in the program's words (CP932); the kind lets a front end that shows no
// window tell the outcomes apart.
enum class Notice : uint8_t {
  kNotInstalled,         // start-up found no installation
  kNetworkError,         // neither the prepared target nor the server answered
  kProxySignInRequired,  // the proxy asked for sign-in and the server could not be reached directly
  kServerFault,          // a reply without "ret=", an unusable version, a statement refused
  kUpToDate,             // the installed version is the latest
  kRefusedNotInstalled,  // the server refuses: the installation is not registered
  kAlreadyInstalled,     // the server refuses: installed already
  kPackageDamaged,       // the package is not the one the maker signed, or cannot be decoded
  kCannotUpdate,         // a check before anything changes failed: folders, room, registry
  kUpdateFailed,         // a file could not be installed; the next start finishes the update
  kResumeImpossible,     // the last, interrupted update cannot be finished
  kUpdateUndone,         // the last update could not be finished and was undone
  kUndoUnfinished,       // the undo could not put a file back; the next start tries again
};

// A proxy asks for a name and password (Basic): which proxy, the realm it
// names (may be empty), whether the last ones given were refused, and
// whether the answer may be remembered for this user.
struct ProxySignInQuestion {
  AnsiString proxy;
  AnsiString realm;
  bool refused = false;
  bool canRemember = false;
};

struct ProxySignInAnswer {
  AnsiString user;
  AnsiString password;
  bool remember = false;
};

// The commands the main window offers.
enum class Command : uint8_t { kUpdate, kLaunch, kClose };

// When a new status text must be seen: at once, or at the next repaint.
enum class Repaint : uint8_t { kNow, kWhenNext };

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The status line of the main window.
  virtual void ShowStatus(const AnsiString& text, Repaint when) = 0;
  // The picture behind it, repainted at once.
  virtual void RefreshPicture() = 0;
  virtual void ShowMainWindow(bool shown) = 0;
  virtual void Offer(Command command, bool offered) = 0;

  // The download's progress: its window shown, the percentage (above 100
  // shows a full bar), the window closed again.
  virtual void BeginProgress() = 0;
  virtual void ShowProgress(int32_t percent) = 0;
  virtual void EndProgress() = 0;

  // Tells a person something; returns once it has been acknowledged.
  virtual void Tell(Notice notice, const AnsiString& text, const AnsiString& caption) = 0;
  // An error nothing else handles (a registry write refused), as the
  // application's error box shows it.
  virtual void ShowError(const AnsiString& text) = 0;
  // The running product holds the file the update must replace: asks a
  // person to close it. True to try again; false when no one will, which
  // gives the update up before anything was changed.
  virtual bool AskToCloseProduct(const AnsiString& text, const AnsiString& caption) = 0;

  // Asks a person for the proxy's name and password. False when no one
  // gives them: cancelled, or no one to ask (the unattended mode).
  virtual bool AskProxySignIn(const ProxySignInQuestion& question, ProxySignInAnswer* answer) = 0;

  // Lets the front end take what is pending (window messages) in a long step.
  virtual void PumpMessages() = 0;
  // The main window closes: the engine's closing steps run, then the program
  // ends once it is back in its message loop.
  virtual void CloseMainWindow() = 0;
};
