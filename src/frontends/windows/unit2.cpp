#include "frontends/windows/unit2.h"

#include "form_layouts.h"
#include "texts.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() : TForm("Form2") {
  using namespace form2_layout;
  Caption = kForm2Caption;
  BorderStyle = TBorderStyle::Sizeable;
  BorderIconsEmpty = true;
  ScreenCenter = true;
  Font = TFont{kFontName, -12, TFontCharset::ShiftJis};
  ClientWidth = kClientWidth;
  ClientHeight = kClientHeight;
  OuterWidth = kOuterWidth;
  OuterHeight = kOuterHeight;

  Image1 = Add<TImage>("Image1");
  Image1->Left = kImage1.left;
  Image1->Top = kImage1.top;
  Image1->Width = kImage1.width;
  Image1->Height = kImage1.height;
  Image1->Align = TAlign::Client;
  Image1->Picture = kPicture;
  Image1->PictureWidth = kPictureWidth;
  Image1->PictureHeight = kPictureHeight;

  ProgressBar1 = Add<TProgressBar>("ProgressBar1");
  ProgressBar1->Left = kProgressBar1.left;
  ProgressBar1->Top = kProgressBar1.top;
  ProgressBar1->Width = kProgressBar1.width;
  ProgressBar1->Height = kProgressBar1.height;
  ProgressBar1->TabOrder = kProgressBar1.tabOrder;
  ProgressBar1->Min = 0;
  ProgressBar1->Max = 100;
}
