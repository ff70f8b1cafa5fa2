// The error box for errors that leave a handler.
#include "platform/win32/handler_guard.h"

#include "platform/win32/windows_headers.h"

namespace {

void ShowHandlerError(const Exception& error) {
  try {
    if (Application)
      Application->ShowException(error);
    else
      Ui().ErrorBox(error.Message, AnsiString());
  } catch (...) {
    // Reporting failed (out of memory, most likely); the loop still goes on.
  }
}

}  // namespace

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Exception& error) {
    ShowHandlerError(error);
  } catch (const std::exception& error) {
    ShowHandlerError(Exception(error.what()));
  } catch (...) {
    ShowHandlerError(Exception(AnsiString()));
  }
}
