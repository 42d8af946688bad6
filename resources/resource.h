// Every fixed number of the program's resources: strings, pictures, menus,
// accelerators, commands, dialog templates and the controls of each template.
// Control ids are unique within their own template only; the same number may
// mean another control on another screen.
#pragma once

// ---- Strings ---------------------------------------------------------------

inline constexpr int IDS_TITLE = 1;   // main window title
inline constexpr int IDS_BANNER = 2;  // text painted on the main window
inline constexpr int IDS_CLASS = 3;   // main window class name
inline constexpr int IDS_NEW = 104;   // the menu bar's drop-down button

// ---- Icon and bitmaps ------------------------------------------------------

inline constexpr int IDI_VANTOREL = 101;     // program icon (window class, About)
inline constexpr int IDB_LOG_ICONS = 110;    // six 16x16 row icons of the log lists
inline constexpr int IDB_VEHICLE = 115;      // 32x21 row icon of the vehicle list
inline constexpr int IDB_BAR_BUTTONS = 116;  // four 16x16 menu-bar button images

// ---- Menu, menu bar, accelerators -----------------------------------------

inline constexpr int IDR_ACCELERATORS = 3;
inline constexpr int IDR_NEW_MENU = 102;  // the "New" pop-up
inline constexpr int IDR_MENUBAR = 102;   // the bar with its "New" drop-down button

// ---- Main window commands --------------------------------------------------

inline constexpr int IDM_CLOSE = 1;           // Ctrl+Q
inline constexpr int IDM_SELECT_ALL = 40003;  // Ctrl+A; nothing handles it
inline constexpr int IDM_NEW_BUTTON = 40001;  // the "New" drop-down button itself
inline constexpr int IDM_EXIT = 40004;
inline constexpr int IDM_VEHICLE = 40008;  // add a vehicle
inline constexpr int IDM_ABOUT = 40010;
inline constexpr int IDM_HELP = 40011;

// ---- Dialog templates ------------------------------------------------------

inline constexpr int IDD_ABOUT = 103;
inline constexpr int IDD_VEHICLE_PROFILE = 109;
inline constexpr int IDD_VEHICLE_LIST = 110;
inline constexpr int IDD_FUEL_FORM = 111;
inline constexpr int IDD_FUEL_LIST = 112;
inline constexpr int IDD_REPAIR_FORM = 113;
inline constexpr int IDD_REPAIR_LIST = 114;
inline constexpr int IDD_MAINTENANCE_FORM = 115;
inline constexpr int IDD_MAINTENANCE_LIST = 116;
inline constexpr int IDD_EXPENSES_LIST = 117;  // here the list has the lower number
inline constexpr int IDD_EXPENSES_FORM = 118;
inline constexpr int IDD_TRIP_FORM = 119;
inline constexpr int IDD_TRIP_LIST = 120;
inline constexpr int IDD_KEYDATES = 121;
inline constexpr int IDD_HELP = 123;

// ---- About (103) -----------------------------------------------------------

inline constexpr int IDC_ABOUT_OK = 1116;

// ---- Help (123) ------------------------------------------------------------

inline constexpr int IDC_HELP_OK = 1117;

// ---- Vehicle list (110) ----------------------------------------------------

inline constexpr int IDC_VEHICLE_LIST = 1007;

// Commands of the pop-up menu on a vehicle's name.
inline constexpr int ID_VEHICLE_PROFILE = 7310;
inline constexpr int ID_VEHICLE_DELETE = 7311;
inline constexpr int ID_VEHICLE_FUEL = 7312;
inline constexpr int ID_VEHICLE_REPAIR = 7313;
inline constexpr int ID_VEHICLE_MAINTENANCE = 7314;
inline constexpr int ID_VEHICLE_TRIP = 7315;
inline constexpr int ID_VEHICLE_EXPENSES = 7316;
inline constexpr int ID_VEHICLE_KEYDATES = 7317;

// ---- Vehicle profile (109) -------------------------------------------------

inline constexpr int IDC_PROFILE_SAVE = 1004;
inline constexpr int IDC_PROFILE_CANCEL = 1005;
inline constexpr int IDC_PROFILE_NAME = 1008;  // combo box of makes, editable
inline constexpr int IDC_PROFILE_ODOMETER = 1014;
inline constexpr int IDC_PROFILE_PLATE = 1015;
inline constexpr int IDC_PROFILE_REGISTRATION = 1016;  // date picker
inline constexpr int IDC_PROFILE_POLICY = 1017;
inline constexpr int IDC_PROFILE_EXPIRATION = 1018;  // date picker
inline constexpr int IDC_PROFILE_AGENT = 1019;
inline constexpr int IDC_PROFILE_AGENT2 = 1020;  // right of the agent, no label
inline constexpr int IDC_PROFILE_DEALER_PHONE = 1021;
inline constexpr int IDC_PROFILE_LOCATION = 1022;

// ---- Fuel list (112) and fuel form (111) -----------------------------------

inline constexpr int IDC_FUEL_LIST = 1035;
inline constexpr int IDC_FUEL_LIST_CANCEL = 1036;
inline constexpr int IDC_FUEL_NEW = 1037;
inline constexpr int IDC_FUEL_CAPTION = 1038;
inline constexpr int IDC_FUEL_CLEAR = 1039;

inline constexpr int IDC_FUEL_VEHICLE = 1018;
inline constexpr int IDC_FUEL_DATE = 1023;
inline constexpr int IDC_FUEL_ODOMETER = 1024;
inline constexpr int IDC_FUEL_AMOUNT = 1025;
inline constexpr int IDC_FUEL_PRICE = 1026;
inline constexpr int IDC_FUEL_UNIT = 1027;  // "Gallon" or "Liter"
inline constexpr int IDC_FUEL_VENDOR = 1028;
inline constexpr int IDC_FUEL_TOTAL = 1029;
inline constexpr int IDC_FUEL_NOTES = 1030;
inline constexpr int IDC_FUEL_SAVE = 1031;
inline constexpr int IDC_FUEL_CANCEL = 1032;
inline constexpr int IDC_FUEL_PRICE_LITER = 1033;   // label shown for "Liter"
inline constexpr int IDC_FUEL_PRICE_GALLON = 1034;  // label shown for "Gallon"; same place

inline constexpr int ID_FUEL_EDIT = 7410;
inline constexpr int ID_FUEL_DELETE = 7411;

// ---- Repair list (114) and repair form (113) -------------------------------

inline constexpr int IDC_REPAIR_LIST = 1046;
inline constexpr int IDC_REPAIR_NEW = 1047;
inline constexpr int IDC_REPAIR_LIST_CANCEL = 1048;
inline constexpr int IDC_REPAIR_CAPTION = 1051;
inline constexpr int IDC_REPAIR_CLEAR = 1111;

inline constexpr int IDC_REPAIR_VEHICLE = 1039;
inline constexpr int IDC_REPAIR_DATE = 1040;
inline constexpr int IDC_REPAIR_ODOMETER = 1041;
inline constexpr int IDC_REPAIR_LOCATION = 1042;
inline constexpr int IDC_REPAIR_NOTES = 1043;
inline constexpr int IDC_REPAIR_SAVE = 1044;
inline constexpr int IDC_REPAIR_CANCEL = 1045;
inline constexpr int IDC_REPAIR_DESCRIPTION = 1049;
inline constexpr int IDC_REPAIR_TOTAL = 1050;

inline constexpr int ID_REPAIR_EDIT = 7510;
inline constexpr int ID_REPAIR_DELETE = 7511;

// ---- Maintenance list (116) and maintenance form (115) ---------------------

inline constexpr int IDC_MAINTENANCE_CAPTION = 1061;
inline constexpr int IDC_MAINTENANCE_LIST = 1062;
inline constexpr int IDC_MAINTENANCE_NEW = 1063;
inline constexpr int IDC_MAINTENANCE_LIST_CANCEL = 1064;
inline constexpr int IDC_MAINTENANCE_CLEAR = 1112;

inline constexpr int IDC_MAINTENANCE_VEHICLE = 1052;
inline constexpr int IDC_MAINTENANCE_DATE = 1053;
inline constexpr int IDC_MAINTENANCE_ODOMETER = 1054;
inline constexpr int IDC_MAINTENANCE_LOCATION = 1055;
inline constexpr int IDC_MAINTENANCE_DESCRIPTION = 1056;
inline constexpr int IDC_MAINTENANCE_TOTAL = 1057;
inline constexpr int IDC_MAINTENANCE_NOTES = 1058;
inline constexpr int IDC_MAINTENANCE_SAVE = 1059;
inline constexpr int IDC_MAINTENANCE_CANCEL = 1060;

inline constexpr int ID_MAINTENANCE_EDIT = 7610;
inline constexpr int ID_MAINTENANCE_DELETE = 7611;

// ---- Other expenses list (117) and other expenses form (118) ---------------

inline constexpr int IDC_EXPENSES_CAPTION = 1074;
inline constexpr int IDC_EXPENSES_LIST = 1075;
inline constexpr int IDC_EXPENSES_NEW = 1076;
inline constexpr int IDC_EXPENSES_LIST_CANCEL = 1077;
inline constexpr int IDC_EXPENSES_CLEAR = 1113;

inline constexpr int IDC_EXPENSES_VEHICLE = 1078;
inline constexpr int IDC_EXPENSES_DATE = 1079;
inline constexpr int IDC_EXPENSES_ODOMETER = 1080;
inline constexpr int IDC_EXPENSES_MERCHANT = 1081;
inline constexpr int IDC_EXPENSES_DESCRIPTION = 1082;
inline constexpr int IDC_EXPENSES_TOTAL = 1083;
inline constexpr int IDC_EXPENSES_NOTES = 1084;
inline constexpr int IDC_EXPENSES_SAVE = 1085;
inline constexpr int IDC_EXPENSES_CANCEL = 1086;

inline constexpr int ID_EXPENSES_EDIT = 7710;
inline constexpr int ID_EXPENSES_DELETE = 7711;

// ---- Trip list (120) and trip form (119) -----------------------------------

inline constexpr int IDC_TRIP_CAPTION = 1101;
inline constexpr int IDC_TRIP_LIST = 1102;
inline constexpr int IDC_TRIP_NEW = 1103;
inline constexpr int IDC_TRIP_LIST_CANCEL = 1104;
inline constexpr int IDC_TRIP_CLEAR = 1114;

inline constexpr int IDC_TRIP_VEHICLE = 1087;
inline constexpr int IDC_TRIP_DATE = 1088;
inline constexpr int IDC_TRIP_TIME = 1089;  // time of day
inline constexpr int IDC_TRIP_SAVE = 1090;
inline constexpr int IDC_TRIP_CANCEL = 1091;
inline constexpr int IDC_TRIP_DESCRIPTION = 1092;
inline constexpr int IDC_TRIP_START = 1093;          // odometer at the start
inline constexpr int IDC_TRIP_END = 1094;            // odometer at the end
inline constexpr int IDC_TRIP_TRIP_ODOMETER = 1095;  // distance driven
inline constexpr int IDC_TRIP_RATE = 1096;           // mileage rate
inline constexpr int IDC_TRIP_TOTAL = 1097;
inline constexpr int IDC_TRIP_BUSINESS = 1098;  // radio button, checked on opening
inline constexpr int IDC_TRIP_PERSONAL = 1099;  // radio button
inline constexpr int IDC_TRIP_NOTES = 1100;

inline constexpr int ID_TRIP_EDIT = 7810;
inline constexpr int ID_TRIP_DELETE = 7811;

// ---- Key dates (121) -------------------------------------------------------

inline constexpr int IDC_KEYDATES_SAVE = 1105;
inline constexpr int IDC_KEYDATES_CANCEL = 1106;
inline constexpr int IDC_KEYDATES_OIL_DATE = 1107;
inline constexpr int IDC_KEYDATES_INSURANCE_DATE = 1108;
inline constexpr int IDC_KEYDATES_VEHICLE = 1109;
inline constexpr int IDC_KEYDATES_OIL_CHECK = 1110;
inline constexpr int IDC_KEYDATES_INSURANCE_CHECK = 1111;
inline constexpr int IDC_KEYDATES_SERVICE_DATE = 1112;
inline constexpr int IDC_KEYDATES_SERVICE_CHECK = 1113;
inline constexpr int IDC_KEYDATES_INSPECTION_DATE = 1114;
inline constexpr int IDC_KEYDATES_INSPECTION_CHECK = 1115;
inline constexpr int IDC_KEYDATES_EMISSION_DATE = 1116;
inline constexpr int IDC_KEYDATES_EMISSION_CHECK = 1117;
