// The fixed numbers of the gallery: a small program that shows every kind of
// control of the platform layer, for the layer's own scenarios.
#pragma once

namespace gallery {

// Templates.
inline constexpr int kEditsScreen = 201;
inline constexpr int kButtonsScreen = 202;
inline constexpr int kListScreen = 203;
inline constexpr int kModalScreen = 204;

// Every screen: the last thing its procedure received, as text.
inline constexpr int kLastStatic = 1099;

// Edits (201).
inline constexpr int kLimitedEdit = 1001;  // at most 5 characters
inline constexpr int kDigitsEdit = 1002;
inline constexpr int kReadOnlyEdit = 1003;
inline constexpr int kNotesEdit = 1004;      // multi-line, at most 20 characters
inline constexpr int kMakeCombo = 1005;      // one can type in it
inline constexpr int kUnitCombo = 1006;      // a list to pick from
inline constexpr int kFillButton = 1007;     // sets the limited edit's text from the program
inline constexpr int kInfoButton = 1008;     // an information message box
inline constexpr int kChangesStatic = 1098;  // how often the limited edit reported a change
inline constexpr int kComboStatic = 1097;    // the combo boxes' last four notifications

// Buttons and pickers (202).
inline constexpr int kApplyButton = 1011;
inline constexpr int kCheckBox = 1012;
inline constexpr int kRedRadio = 1013;
inline constexpr int kBlueRadio = 1014;
inline constexpr int kWrappingStatic = 1015;
inline constexpr int kLongDatePicker = 1016;   // "ddd, MMM dd, yyyy"
inline constexpr int kShortDatePicker = 1017;  // "MM/dd/yyyy"
inline constexpr int kTimePicker = 1018;       // "h:mm tt"
inline constexpr int kToggleButton = 1019;     // disables Apply, hides the wrapping static, greys bar button 40202
inline constexpr int kModalButton = 1020;
inline constexpr int kSipUpButton = 1021;
inline constexpr int kReadButton = 1022;   // shows the pickers' values as the program reads them
inline constexpr int kHangButton = 1023;   // never returns: for the runner's own tests
inline constexpr int kCrashButton = 1024;  // ends the process abnormally: ditto

// List (203).
inline constexpr int kList = 1031;
inline constexpr int kRefillButton = 1032;
inline constexpr int kEditCommand = 7001;
inline constexpr int kDeleteCommand = 7002;
inline constexpr int kGreyedCommand = 7003;

// Modal (204).
inline constexpr int kModalEdit = 1041;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;

// Menu bar, New menu, accelerators.
inline constexpr int kMenuBar = 300;
inline constexpr int kNewMenu = 301;
inline constexpr int kAccelerators = 302;
inline constexpr int kNewButton = 40001;
inline constexpr int kShowEdits = 40201;
inline constexpr int kShowButtons = 40202;
inline constexpr int kShowList = 40203;
inline constexpr int kExit = 40204;
inline constexpr int kCloseScreen = 40205;  // only the main window shows
inline constexpr int kQuit = 40005;         // Ctrl+Q: ends with exit code 3
inline constexpr int kQuitCode = 3;

// Strings and pictures.
inline constexpr int kNewText = 10;
inline constexpr int kBarPictures = 400;  // four 16x16 images
inline constexpr int kRowPictures = 401;  // two 16x16 images

}  // namespace gallery
