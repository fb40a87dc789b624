; The per-user setup program of Tolvex, built by scripts/dist.sh with makensis.
; Defines given by the build: VERSION, VERSION_QUAD, PRODUCT, PUBLISHER, COPYRIGHT,
; SCR (the program to install), LAUNCHER (TolvexSettings.exe), ICON and OUTFILE.
; Saved as UTF-8 with a byte order mark for the Japanese texts.

; Debian's Wine runs 64-bit programs only, and the program itself is 64-bit.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvex"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SHORTCUT "$SMPROGRAMS\Tolvex スライドショーの設定.lnk"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_SENDWININICHANGE 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; A folder of the user's own: the settings and group files beside the program must be writable.
InstallDir "$LOCALAPPDATA\Programs\Tolvex"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} セットアップ"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tolvex.scr"
!define MUI_FINISHPAGE_RUN_PARAMETERS "/c"
!define MUI_FINISHPAGE_RUN_TEXT "$(OpenSettings)"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; Chosen by the system's language; the first one when it is neither.
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "English"

LangString SaverSection ${LANG_JAPANESE} "スクリーンセーバーに設定する"
LangString SaverSection ${LANG_ENGLISH} "Use Tolvex as the screen saver"
LangString OpenSettings ${LANG_JAPANESE} "スライドショーの設定を開く"
LangString OpenSettings ${LANG_ENGLISH} "Open the slideshow settings"
LangString DataSection ${LANG_JAPANESE} "設定と画像グループも削除する"
LangString DataSection ${LANG_ENGLISH} "Also delete the settings and picture groups"
LangString ProgramInUse ${LANG_JAPANESE} "Tolvex.scr は使用中です。スクリーンセーバーとスライドショーの設定を閉じてから「再試行」を押してください。$\r$\n$\r$\n$INSTDIR\Tolvex.scr"
LangString ProgramInUse ${LANG_ENGLISH} "Tolvex.scr is in use. Close the screen saver and the slideshow settings, then choose Retry.$\r$\n$\r$\n$INSTDIR\Tolvex.scr"

; A running program cannot be replaced nor deleted, and NSIS would go on without it:
; stop first, before anything is changed (silently: exit code 2).
!macro WAIT_UNTIL_PROGRAM_FREE
  ${If} ${FileExists} "$INSTDIR\Tolvex.scr"
    ${Do}
      ClearErrors
      FileOpen $0 "$INSTDIR\Tolvex.scr" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramInUse)" /SD IDCANCEL IDRETRY +2
      Abort
    ${Loop}
  ${EndIf}
!macroend

Section "${PRODUCT}" SecProgram
  SectionIn RO
  !insertmacro WAIT_UNTIL_PROGRAM_FREE
  ; The licences of libheif.dll's libraries, with the versions built (scripts/dist.sh).
  SetOutPath "$INSTDIR\licences"
  File "${LICENCES}\libheif.txt"
  File "${LICENCES}\libde265.txt"
  File "${LICENCES}\dav1d.txt"
  SetOutPath "$INSTDIR"
  ; Only the program and its HEIF library are replaced: the settings and group files
  ; beside them stay as they are.
  File "/oname=Tolvex.scr" "${SCR}"
  File "/oname=libheif.dll" "${HEIF_DLL}"
  File "/oname=TolvexSettings.exe" "${LAUNCHER}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\TolvexSettings.exe" "" "$INSTDIR\Tolvex.scr" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tolvex.scr,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size of what this setup put there, in KB; the user's own files are not counted.
  SectionGetSize ${SecProgram} $0
  ${GetSize} "$INSTDIR" "/M=Uninstall.exe /S=0K /G=0" $1 $2 $3
  IntOp $0 $0 + $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "$(SaverSection)" SecSaver
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$INSTDIR\Tolvex.scr"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_SENDWININICHANGE})'
SectionEnd

; The uninstaller's sections run in this order: the check that the program is not
; running, the user's files (only when ticked), then the program, then the folder if
; nothing else is left in it.

Section "-un.Check"
  !insertmacro WAIT_UNTIL_PROGRAM_FREE
SectionEnd

Section /o "un.$(DataSection)" UnSecData
  Delete "$INSTDIR\Tolvex.INI"
  Delete "$INSTDIR\TOLVEX.LST"
  Delete "$INSTDIR\TOLVEX.POS"
  ${ForEach} $0 0 15 + 1
    IntFmt $1 "%X" $0
    Delete "$INSTDIR\TOLVEX$1.GRD"
    Delete "$INSTDIR\TOLVEX$1.FLD"
  ${Next}
SectionEnd

Section "-un.Program"
  ; The screen saver is reset only while it is still ours; another choice of the user stays.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  GetFullPathName /SHORT $1 "$INSTDIR\Tolvex.scr"
  ${If} $0 != ""
    ${If} $0 == "$INSTDIR\Tolvex.scr"
    ${OrIf} $0 == $1
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
      WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "0"
      System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_SENDWININICHANGE})'
    ${EndIf}
  ${EndIf}

  Delete "$INSTDIR\Tolvex.scr"
  Delete "$INSTDIR\libheif.dll"
  Delete "$INSTDIR\TolvexSettings.exe"
  Delete "$INSTDIR\licences\libheif.txt"
  Delete "$INSTDIR\licences\libde265.txt"
  Delete "$INSTDIR\licences\dav1d.txt"
  RMDir "$INSTDIR\licences"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
