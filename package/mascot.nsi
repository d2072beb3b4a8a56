; Per-user installer of Nivo Mascot: no administrator rights, installed under
; the user's own programs folder (%LOCALAPPDATA%\Programs), a Start-menu entry,
; an optional start with Windows, and an uninstaller that asks whether the
; user's settings stay (a silent uninstall keeps them unless /REMOVESETTINGS
; is given).
;
; makensis -DVERSION=x.y.z -DPROGRAM_DIR=<program folder> -DUNINSTALL_LIST=<list.nsh> -DOUTPUT=<setup.exe> mascot.nsi
; (the list is written by uninstall_list.cmake from the program folder)

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef PROGRAM_DIR
  !error "PROGRAM_DIR is not defined"
!endif
!ifndef UNINSTALL_LIST
  !error "UNINSTALL_LIST is not defined"
!endif
!ifndef OUTPUT
  !define OUTPUT "NivoMascot-${VERSION}-setup.exe"
!endif

!define PRODUCT "Nivo Mascot"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\NivoMascot"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Unicode true
; The program is 64-bit; so is its installer.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Nivo Mascot developers"

!include "MUI2.nsh"
!include "FileFunc.nsh"
; installed_files_delete, installed_folders_remove, character_records_delete
!include "${UNINSTALL_LIST}"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\mascot.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString section_program ${LANG_ENGLISH} "Nivo Mascot"
LangString section_program ${LANG_JAPANESE} "Nivo Mascot"
LangString section_startup ${LANG_ENGLISH} "Start with Windows"
LangString section_startup ${LANG_JAPANESE} "Windows と一緒に起動する"
LangString keep_settings ${LANG_ENGLISH} "Keep your settings and records (config.ini, usage records, logs) for a later installation?"
LangString keep_settings ${LANG_JAPANESE} "設定と記録（config.ini、使用記録、ログ）を次のインストールのために残しますか？"
LangString still_running ${LANG_ENGLISH} "Nivo Mascot is running. End it from its menu (Exit) first, then choose Retry."
LangString still_running ${LANG_JAPANESE} "Nivo Mascot が起動しています。メニューの「終了」で終わらせてから「再試行」を選んでください。"

; The program allows one instance; its files cannot be replaced while it runs.
!macro wait_until_closed
  again:
    FindWindow $0 "NivoMascotSystem"
    StrCmp $0 0 closed
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(still_running)" /SD IDCANCEL IDRETRY again
    Abort
  closed:
!macroend

Function .onInit
  SetShellVarContext current
  !insertmacro wait_until_closed
FunctionEnd

Section "$(section_program)" program_section
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r /x config.ini "${PROGRAM_DIR}\*.*"
  ; A character's config.ini holds its settings and the user's records of it:
  ; an earlier installation's stays as it is.
  SetOverwrite off
  SetOutPath "$INSTDIR\character"
  File /r "${PROGRAM_DIR}\character\config.ini"
  SetOverwrite on
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\mascot.exe" "" "$INSTDIR\mascot.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Nivo Mascot developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mascot.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Off unless chosen: a program that starts itself is the user's decision.
Section /o "$(section_startup)" startup_section
  WriteRegStr HKCU "${RUN_KEY}" "NivoMascot" '"$INSTDIR\mascot.exe"'
SectionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro wait_until_closed
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Keeping is the answer of a silent uninstall: nothing of the user's is
  ; lost unless they say so, by answering No or, without a question, with
  ; /REMOVESETTINGS on the command line (uninstall.exe /S /REMOVESETTINGS).
  StrCpy $1 "keep"
  ${un.GetParameters} $2
  ClearErrors
  ${un.GetOptions} $2 "/REMOVESETTINGS" $3
  IfErrors ask
  StrCpy $1 "remove"
  Goto answered
  ask:
  MessageBox MB_YESNO|MB_ICONQUESTION "$(keep_settings)" /SD IDYES IDYES answered
  StrCpy $1 "remove"
  answered:
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegValue HKCU "${RUN_KEY}" "NivoMascot"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The installed files and folders, listed by the build: never a whole
  ; folder at once, since the user may have installed into one of their own.
  !insertmacro installed_files_delete
  Delete "$INSTDIR\uninstall.exe"
  StrCmp $1 "keep" remove_folders
  Delete "$INSTDIR\config.ini"
  Delete "$INSTDIR\config.ini.bak"
  Delete "$INSTDIR\error.log"
  Delete "$INSTDIR\gicp.log"
  !insertmacro character_records_delete
  ; The per-user folders of the program and of its local API option.
  RMDir /r "$APPDATA\${PRODUCT}"
  RMDir /r "$APPDATA\NivoMascot"
  remove_folders:
  !insertmacro installed_folders_remove
  RMDir "$INSTDIR"
SectionEnd
