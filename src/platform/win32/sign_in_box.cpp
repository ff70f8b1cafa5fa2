#include "platform/win32/sign_in_box.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/text_calls.h"
#include "platform/win32/wide_text.h"
#include "texts.h"

namespace {

// The prompt has the id the system's message boxes give their text.
enum ItemId : WORD { kPrompt = 0xFFFF, kUserLabel = 101, kUser, kPasswordLabel, kPassword, kRemember };
constexpr WORD kButtonClass = 0x0080, kEditClass = 0x0081, kStaticClass = 0x0082;
// The program's font at 9 points: the size of the system's own dialogs.
constexpr WORD kPointSize = 9;

// A DLGTEMPLATE and its items, laid out as the dialog manager reads them:
// words, UTF-16 strings, items on double-word boundaries.
class DialogTemplate {
 public:
  DialogTemplate(const AnsiString& caption, short width, short height, WORD items) {
    const DWORD style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Double(style);
    Double(0);
    Word(items);
    Word(0), Word(0), Word(static_cast<WORD>(width)), Word(static_cast<WORD>(height));
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Text(caption);
    Word(kPointSize);
    Text(kFontName);
  }

  void Item(WORD classAtom, WORD id, DWORD style, short x, short y, short cx, short cy, const AnsiString& text) {
    while (words_.size() % 2) words_.push_back(0);
    Double(style | WS_CHILD | WS_VISIBLE);
    Double(0);
    Word(static_cast<WORD>(x)), Word(static_cast<WORD>(y)), Word(static_cast<WORD>(cx)), Word(static_cast<WORD>(cy));
    Word(id);
    Word(0xFFFF), Word(classAtom);
    Text(text);
    Word(0);  // no creation data
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD value) { words_.push_back(value); }
  void Double(DWORD value) {
    Word(static_cast<WORD>(value & 0xFFFF));
    Word(static_cast<WORD>(value >> 16));
  }
  void Text(const AnsiString& text) {
    for (wchar_t c : WideFromCp932(text)) words_.push_back(static_cast<WORD>(c));
    words_.push_back(0);
  }

  std::vector<WORD> words_;  // WORD-aligned, as the template must be
};

struct BoxState {
  const SignInBoxTexts* texts;
  SignInBoxAnswer* answer;
};

INT_PTR CALLBACK SignInProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SendDlgItemMessageA(dialog, kUser, EM_LIMITTEXT, 256, 0);
      SendDlgItemMessageA(dialog, kPassword, EM_LIMITTEXT, 256, 0);
      return TRUE;  // the name takes the focus, as the first tab stop
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      if (id != IDOK && id != IDCANCEL) return FALSE;
      if (id == IDOK) {
        auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrA(dialog, DWLP_USER));
        state->answer->user = SystemTextCalls().windowText(GetDlgItem(dialog, kUser));
        state->answer->password = SystemTextCalls().windowText(GetDlgItem(dialog, kPassword));
        state->answer->remember = IsDlgButtonChecked(dialog, kRemember) == BST_CHECKED;
      }
      EndDialog(dialog, id);
      return TRUE;
    }
  }
  return FALSE;
}

// The prompt's height in dialog units: a line of the program's font at 9
// points takes 8, and each line of the text gets one with room to spare.
short PromptHeight(const AnsiString& text) {
  short lines = 1;
  for (char c : text) lines += c == '\n';
  return static_cast<short>(lines * 9 + 2);
}

}  // namespace

bool ShowSignInBox(HWND owner, const SignInBoxTexts& texts, SignInBoxAnswer* answer) {
  const bool remember = !texts.rememberLabel.empty();
  const short width = 290, margin = 7, fieldsLeft = 80, fieldsWidth = width - fieldsLeft - margin;
  const short promptHeight = PromptHeight(texts.text);
  const short userTop = static_cast<short>(margin + promptHeight + 6), passwordTop = userTop + 16;
  const short rememberTop = passwordTop + 18;
  const short buttonsTop = static_cast<short>(remember ? rememberTop + 18 : rememberTop);
  DialogTemplate dialog(texts.caption, width, static_cast<short>(buttonsTop + 21), remember ? 8 : 7);
  dialog.Item(kStaticClass, kPrompt, SS_LEFT, margin, margin, width - 2 * margin, promptHeight, texts.text);
  dialog.Item(kStaticClass, kUserLabel, SS_LEFT, margin, userTop + 2, fieldsLeft - margin - 3, 8, texts.userLabel);
  dialog.Item(kEditClass, kUser, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, fieldsLeft, userTop, fieldsWidth, 12,
              AnsiString());
  dialog.Item(kStaticClass, kPasswordLabel, SS_LEFT, margin, passwordTop + 2, fieldsLeft - margin - 3, 8,
              texts.passwordLabel);
  dialog.Item(kEditClass, kPassword, ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, fieldsLeft, passwordTop,
              fieldsWidth, 12, AnsiString());
  if (remember)
    dialog.Item(kButtonClass, kRemember, BS_AUTOCHECKBOX | WS_TABSTOP, fieldsLeft, rememberTop, fieldsWidth, 10,
                texts.rememberLabel);
  dialog.Item(kButtonClass, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, width - margin - 50 - 7 - 50, buttonsTop, 50, 14,
              texts.okCaption);
  dialog.Item(kButtonClass, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, width - margin - 50, buttonsTop, 50, 14,
              texts.cancelCaption);

  SignInBoxAnswer given;
  BoxState state{&texts, &given};
  const INT_PTR result =
      SystemTextCalls().dialogBox(owner, dialog.Get(), &SignInProc, reinterpret_cast<LPARAM>(&state));
  if (result != IDOK) return false;
  *answer = given;
  return true;
}
