// The two window layouts as designed: positions, sizes, pictures and tab order.
#pragma once

struct ControlLayout {
  int left, top, width, height;
  int tabOrder;  // -1: not a tab stop
};

// Main window: client area 302 x 163; the outer height is set at start-up.
namespace form1_layout {
inline constexpr int kClientWidth = 302;
inline constexpr int kClientHeight = 163;
inline constexpr int kHeightBelowCaption = 170;
inline constexpr int kFontHeight = -12;
inline constexpr int kLabelFontHeight = -21;
inline constexpr ControlLayout kImage1{0, 0, 302, 163, -1};
inline constexpr ControlLayout kLabel1{24, 63, 257, 26, -1};
inline constexpr ControlLayout kButton1{16, 128, 121, 25, 1};  // Launch
inline constexpr ControlLayout kButton2{168, 128, 121, 25, 2};  // Close
inline constexpr ControlLayout kButton3{16, 128, 121, 25, 0};  // Update
inline constexpr char kPicture[] = "FORM1BMP";
inline constexpr int kPictureWidth = 310;
inline constexpr int kPictureHeight = 180;
inline constexpr char kIcon[] = "MAINICON";
}  // namespace form1_layout

// Progress window: outer size 359 x 119, resizable frame, created hidden.
namespace form2_layout {
inline constexpr int kOuterWidth = 359;
inline constexpr int kOuterHeight = 119;
inline constexpr int kClientWidth = 351;
inline constexpr int kClientHeight = 85;
inline constexpr ControlLayout kImage1{0, 0, 351, 85, -1};
inline constexpr ControlLayout kProgressBar1{24, 38, 289, 16, 0};
inline constexpr char kPicture[] = "FORM2BMP";
inline constexpr int kPictureWidth = 351;
inline constexpr int kPictureHeight = 108;
}  // namespace form2_layout
