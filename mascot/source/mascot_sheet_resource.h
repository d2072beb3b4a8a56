// Resource numbers of the settings dialog: its templates, pictures and the
// controls of every page.  Shared by the resource script and the page modules.
// Control numbers double as language-text numbers (see language_sheet_item), so
// they are fixed, not free to renumber.
#pragma once

// Pictures.
#define IDB_VERSION_BANNER 141
#define IDB_PICKER_SELECTED 144
#define IDB_PICKER_ARROW_OFF 145
#define IDB_PICKER_ARROW_ON 146
#define IDB_DEBUG_PICTURE 160
#define IDB_CARD 162
#define IDB_CARD_BUTTON 164
#define IDB_SUMMARY_BOX 212
#define IDI_GICP_REFUSED 210
#define IDI_GICP_ACCEPTED 211

// Dialog templates.
#define IDD_SHEET 200
#define IDD_SYSTEM1A 201
#define IDD_SYSTEM2 202
#define IDD_SYSTEM3 203
#define IDD_SYSTEM9 209
#define IDD_CHARACTER1 211
#define IDD_CHARACTER2 212
#define IDD_THEME1 213
#define IDD_OPTION1 221
#define IDD_VERSION1 232
#define IDD_SYSTEM7A 233
#define IDD_SYSTEM7B 234
#define IDD_TESTER 235
#define IDD_SYSTEM1B 237
#define IDD_MORE 238
#define IDD_GICP_RECORD 168

// Main template.
#define IDC_SHEET_TREE 1001
#define IDC_SHEET_AREA 1002

// Page 1: graphics and display.
#define IDC_DISPLAY_GROUP 1101
#define IDC_TOPMOST 1102
#define IDC_TALKWINDOW 1103
#define IDC_TRANSLATE_GROUP 1108
#define IDC_TRANSLATE_READOUT 1109
#define IDC_TRANSLATE 1110
#define IDC_AA_SIZE_GROUP 1113
#define IDC_AA_QUALITY_GROUP 1114
#define IDC_AA_SIZE 1117
#define IDC_AA_QUALITY 1118
#define IDC_AA_SIZE_READOUT 1119
#define IDC_AA_QUALITY_READOUT 1120
#define IDC_SIZE_LABEL 1330
#define IDC_SIZE_LIST 1331
#define IDC_SIZE_NOTE 1334

// Page 2: font, talk speed, status window.
#define IDC_SPEED_GROUP 1121
#define IDC_DMTIME_LABEL 1122
#define IDC_DMTIME 1123
#define IDC_DMTIME_READOUT 1124
#define IDC_SMTIME_LABEL 1125
#define IDC_SMTIME 1126
#define IDC_SMTIME_READOUT 1127
#define IDC_EMTIME_LABEL 1128
#define IDC_EMTIME 1129
#define IDC_EMTIME_READOUT 1130
#define IDC_STATUS_GROUP 1151
#define IDC_STATUSWINDOW 1152
#define IDC_TEXTCOLOR 1153
#define IDC_FONT_GROUP 1902
#define IDC_FONT_LIST 1912
#define IDC_FONT_SIZE_LABEL 1931
#define IDC_FONT_SIZE 1932
#define IDC_FONT_APPLY 1950

// Page 3: talk events.
#define IDC_EVENTS_GROUP 1201
#define IDC_TALK 1202
#define IDC_TALKFREQUENCY 1203
#define IDC_TALKFREQUENCY_READOUT 1204
#define IDC_TALKDIFFERENCE_LABEL 1205
#define IDC_TALKDIFFERENCE 1206
#define IDC_TALKDIFFERENCE_READOUT 1207
#define IDC_HEALTHCARE 1208
#define IDC_HEALTHCAREFREQUENCY 1209
#define IDC_HEALTHCAREFREQUENCY_READOUT 1210
#define IDC_BACKGREETING 1211
#define IDC_CPU 1212
#define IDC_CPUQUALITY 1213
#define IDC_CPUQUALITY_READOUT 1214
#define IDC_MEMORY 1215
#define IDC_MEMORYQUALITY 1216
#define IDC_MEMORYQUALITY_READOUT 1217
#define IDC_STROKE_GROUP 1221
#define IDC_STROKE 1222
#define IDC_STROKE_READOUT 1223

// Page 4: input and delayed start.
#define IDC_INPUT_GROUP 1301
#define IDC_DELAY 1304
#define IDC_DELAYTIME 1305
#define IDC_DELAYTIME_READOUT 1306
#define IDC_TEXTCLEAR 1328

// Page 5: debug.
#define IDC_ERROR_GROUP 1701
#define IDC_ERROR_RECORD 1707
#define IDC_ERROR_MEMORY 1708
#define IDC_ERROR_NOTE 1709
#define IDC_ERROR_LIST 1710
#define IDC_ERROR_CLEAR 1711
#define IDC_ERROR_PICTURE 1712
#define IDC_GICP_GROUP 1751
#define IDC_GICP_RECORD 1752
#define IDC_GICP_LIST 1754
#define IDC_GICP_CLEAR 1755
#define IDC_GICP_TEST 1760

// Page 6: model and camera adjustment.
#define IDC_NEAR 1343
#define IDC_FAR 1344
#define IDC_CAMERA_X 1345
#define IDC_CAMERA_Y 1346
#define IDC_CAMERA_Z 1347
#define IDC_MODEL_ON 1348
#define IDC_TARGET_X 1352
#define IDC_TARGET_Y 1353
#define IDC_TARGET_Z 1354
#define IDC_MODEL_X 1355
#define IDC_MODEL_Y 1356
#define IDC_MODEL_Z 1357
#define IDC_ROTATION_X 1358
#define IDC_ROTATION_Y 1359
#define IDC_ROTATION_Z 1360
#define IDC_VIEW_TEXT 1361
#define IDC_NEAR_FAR_ON 1703
#define IDC_CAMERA_ON 1704

// Page 7: language.
#define IDC_LANGUAGE_LIST 1901

// Pages 9, 10 and 12: characters and themes.
#define IDC_CHARACTER_STRIP 2101
#define IDC_CHARACTER_PREVIEW 2102
#define IDC_CHARACTER_CHANGE 2103
#define IDC_CARD_GROUP 2151
#define IDC_CARD 2153
#define IDC_THEME_STRIP 2201
#define IDC_THEME_PREVIEW 2202
#define IDC_THEME_CHANGE 2203

// Page 14: option programs.
#define IDC_OPTION_LIST 3101
#define IDC_OPTION_DOWN 3108
#define IDC_OPTION_UP 3109

// Page 16: version.
#define IDC_VERSION_PICTURE 4201
#define IDC_VERSION_TEXT 4202
#define IDC_VERSION_LINK 4203
#define IDC_VERSION_CREDITS 4204

// The page after the twelve: settings of the newer parts of the host (sheet
// "system4", whose controls 14xx have their language items).
#define IDC_MORE_GROUP 1401
#define IDC_MORE_NOTE 1402
// The character's mouth and eyes: lip sync, cursor following and its strength.
#define IDC_LIPSYNC 1421
#define IDC_GAZE 1422
#define IDC_GAZESTRENGTH 1423
#define IDC_GAZESTRENGTH_READOUT 1424
#define IDC_GAZESTRENGTH_LABEL 1425

// "GICP Log" record dialog and the "GICP Tester".
#define IDC_RECORD_REQUEST 9502
#define IDC_RECORD_REPLY 9504
#define IDC_RECORD_STATUS 9506
#define IDC_TESTER_REPLY 9512
#define IDC_TESTER_REQUEST 9513
#define IDC_TESTER_STATUS 9514
#define IDC_TESTER_SEND 1762
