// Windows and their controls, in the style of a small window framework.
// The portable objects hold the whole state (texts, bounds, visibility); a
// backend peer mirrors it on screen. The core only ever sees these classes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/object.h"

class TForm;
class UiPeer;

enum class TAlignment : uint8_t { LeftJustify, RightJustify, Center };
enum class TAlign : uint8_t { None, Client };
enum class TBorderStyle : uint8_t { Dialog, Sizeable };
enum class TFontCharset : uint8_t { Default, ShiftJis };

struct TFont {
  AnsiString Name;   // CP932
  int Height = -12;  // negative: character height in pixels
  TFontCharset Charset = TFontCharset::Default;
};

enum class ControlKind : uint8_t { Button, Label, Image, ProgressBar };

class TControl : public TObject {
 public:
  TControl(TForm* owner, ControlKind kind, std::string name);
  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  TForm* Owner() const { return owner_; }

  int Left = 0, Top = 0, Width = 0, Height = 0;
  int TabOrder = -1;  // -1: not a tab stop

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& text);

  void* peerData = nullptr;  // owned by the backend

 protected:
  bool visible_ = true;
  AnsiString caption_;

 private:
  TForm* owner_;
  ControlKind kind_;
  std::string name_;
};

class TButton : public TControl {
 public:
  TButton(TForm* owner, std::string name) : TControl(owner, ControlKind::Button, std::move(name)) {}
  std::function<void(TObject* sender)> OnClick;
  void Click();  // what a press of the button does
};

class TLabel : public TControl {
 public:
  TLabel(TForm* owner, std::string name) : TControl(owner, ControlKind::Label, std::move(name)) {}
  TAlignment Alignment = TAlignment::LeftJustify;
  bool AutoSize = true;
  bool Transparent = false;
  TFont Font;
};

class TImage : public TControl {
 public:
  TImage(TForm* owner, std::string name) : TControl(owner, ControlKind::Image, std::move(name)) {}
  TAlign Align = TAlign::None;
  std::string Picture;  // resource name of the bitmap
  int PictureWidth = 0, PictureHeight = 0;
  void Refresh();  // repaint at once
};

class TProgressBar : public TControl {
 public:
  TProgressBar(TForm* owner, std::string name)
      : TControl(owner, ControlKind::ProgressBar, std::move(name)) {}
  int Min = 0, Max = 100;
  int Position() const { return position_; }
  void SetPosition(int value);  // given as is; the bar shows values above Max full

 private:
  int position_ = 0;
};

class TForm : public TObject {
 public:
  explicit TForm(std::string name);
  ~TForm() override;
  const std::string& Name() const { return name_; }

  AnsiString Caption;
  TBorderStyle BorderStyle = TBorderStyle::Sizeable;
  bool BorderIconsEmpty = true;
  bool ScreenCenter = true;
  TFont Font;
  std::string Icon;      // resource name, empty for the default
  int ClientWidth = 0;   // as designed
  int ClientHeight = 0;
  int OuterWidth = 0;    // 0: derived from the client size
  int OuterHeight = 0;

  // Outer height as set at run time (the frame and caption included).
  void SetHeight(int height);
  int Height() const { return OuterHeight; }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Runs the close query; when it allows, ends the application (main window)
  // or hides the window. Returns to the caller either way.
  void Close();
  void Repaint();  // repaint at once

  std::function<void(TObject* sender)> OnCreate;
  std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;

  const std::vector<TControl*>& Controls() const { return controls_; }
  TControl* FindControl(const std::string& name) const;
  // The first visible button in tab order, or nullptr.
  TButton* FirstFocusableButton() const;

  void* peerData = nullptr;  // owned by the backend

 protected:
  // Components are owned by the form and listed in creation order, bottom first.
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto owned = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = owned.get();
    controls_.push_back(raw);
    owned_.push_back(std::move(owned));
    return raw;
  }

 private:
  std::string name_;
  bool visible_ = false;
  bool enabled_ = true;
  std::vector<TControl*> controls_;
  std::vector<std::unique_ptr<TControl>> owned_;
};
