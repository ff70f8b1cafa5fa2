#include "frontends/windows/unit1.h"

#include "form_layouts.h"
#include "frontends/windows/window_program.h"
#include "platform/app.h"
#include "platform/system.h"
#include "texts.h"

namespace {

void Place(TControl* control, const ControlLayout& layout) {
  control->Left = layout.left;
  control->Top = layout.top;
  control->Width = layout.width;
  control->Height = layout.height;
  control->TabOrder = layout.tabOrder;
}

TButton* MakeButton(TButton* button, const ControlLayout& layout, const char* caption) {
  Place(button, layout);
  button->SetCaption(caption);
  return button;
}

}  // namespace

TForm1* Form1 = nullptr;

TForm1::TForm1() : TForm("Form1") {
  using namespace form1_layout;
  Caption = kForm1Caption;
  BorderStyle = TBorderStyle::Dialog;
  BorderIconsEmpty = true;
  ScreenCenter = true;
  Font = TFont{kFontName, kFontHeight, TFontCharset::ShiftJis};
  Icon = kIcon;
  ClientWidth = kClientWidth;
  ClientHeight = kClientHeight;

  // Created bottom first: the picture, the label, then the buttons.
  Image1 = Add<TImage>("Image1");
  Place(Image1, kImage1);
  Image1->Align = TAlign::Client;
  Image1->Picture = kPicture;
  Image1->PictureWidth = kPictureWidth;
  Image1->PictureHeight = kPictureHeight;

  Label1 = Add<TLabel>("Label1");
  Place(Label1, kLabel1);
  Label1->Alignment = TAlignment::Center;
  Label1->AutoSize = false;
  Label1->Transparent = true;
  Label1->Font = TFont{kFontName, kLabelFontHeight, TFontCharset::Default};
  Label1->SetCaption(kLabelDesignText);

  Button1 = MakeButton(Add<TButton>("Button1"), kButton1, kLaunchCaption);
  Button2 = MakeButton(Add<TButton>("Button2"), kButton2, kCloseCaption);
  Button3 = MakeButton(Add<TButton>("Button3"), kButton3, kUpdateCaption);

  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
  Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
  Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
}

// The window's own start: the Launch button hidden until an update ends,
// the height for this system's caption, an empty status line; then start-up
// discovery.
void TForm1::FormCreate(TObject* Sender) {
  Button1->SetVisible(false);
  SetHeight(GetSystemMetrics(SM_CYCAPTION) + form1_layout::kHeightBelowCaption);
  Label1->SetCaption("");
  RunningEngine().Discover();
}

void TForm1::Button3Click(TObject* Sender) { RunningEngine().Update(); }

void TForm1::Button1Click(TObject* Sender) { RunningEngine().Launch(); }

void TForm1::Button2Click(TObject* Sender) { RunningEngine().Close(); }

// Every close of the main window passes here: hide, and the end of the
// program. The engine has done its closing steps before it asked for the
// close.
void TForm1::FormCloseQuery(TObject* Sender, bool& CanClose) {
  Hide();
  PostQuitMessage(0);
  CanClose = true;
}
