#include "platform/forms.h"

#include <algorithm>

#include "platform/app.h"
#include "platform/ui_backend.h"

TControl::TControl(TForm* owner, ControlKind kind, std::string name)
    : owner_(owner), kind_(kind), name_(std::move(name)) {}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Ui().ControlChanged(*this);
}

void TControl::SetCaption(const AnsiString& text) {
  caption_ = text;
  Ui().ControlChanged(*this);
}

void TButton::Click() {
  if (!OnClick) return;
  // An error leaving a command handler is reported in the error box and the
  // program goes on, as for any handler run by the message loop.
  try {
    OnClick(this);
  } catch (const Exception& error) {
    Application->ShowException(error);
  } catch (const std::exception& error) {
    Application->ShowException(Exception(error.what()));
  }
}

void TImage::Refresh() { Ui().ControlRepaint(*this); }

void TProgressBar::SetPosition(int value) {
  position_ = value;
  Ui().ControlChanged(*this);
}

TForm::TForm(std::string name) : name_(std::move(name)) {}
TForm::~TForm() = default;

void TForm::SetHeight(int height) {
  OuterHeight = height;
  Ui().FormBoundsChanged(*this);
}

void TForm::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Ui().FormVisibilityChanged(*this);
}

void TForm::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Ui().FormEnabledChanged(*this);
}

void TForm::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  // Closing the main window ends the application; any other window is hidden.
  if (Application->MainForm() == this) {
    Application->Terminate();
  } else {
    Hide();
  }
}

void TForm::Repaint() { Ui().FormRepaint(*this); }

TControl* TForm::FindControl(const std::string& name) const {
  for (TControl* control : controls_)
    if (control->Name() == name) return control;
  return nullptr;
}

TButton* TForm::FirstFocusableButton() const {
  TButton* best = nullptr;
  for (TControl* control : controls_) {
    if (control->Kind() != ControlKind::Button || !control->Visible() || control->TabOrder < 0)
      continue;
    if (!best || control->TabOrder < best->TabOrder) best = static_cast<TButton*>(control);
  }
  return best;
}
