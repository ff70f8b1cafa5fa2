// Font creation with a fallback face for systems that lack the requested one.
#include "platform/win32/ui_fonts.h"

#include <cwchar>
#include <string>

#include "platform/win32/wide_text.h"

namespace {

// Proportional Japanese faces, the closest to the requested one first.
const wchar_t* const kFallbackFaces[] = {L"MS PGothic", L"IPAPGothic", L"IPAGothic",
                                         L"MS UI Gothic"};

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one match is enough
}

bool FaceExists(const std::wstring& face) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(query.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &query, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

std::wstring AvailableFace(const std::wstring& requested) {
  if (FaceExists(requested)) return requested;
  for (const wchar_t* face : kFallbackFaces)
    if (FaceExists(face)) return face;
  return requested;  // left to the system's own substitution
}

}  // namespace

HFONT CreateUiFont(const TFont& font) {
  std::wstring face = AvailableFace(WideFromCp932(font.Name));
  BYTE charset = font.Charset == TFontCharset::ShiftJis ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
  return CreateFontW(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}
