; TolvexSettings.exe, the target of the Start-menu entry: starts Tolvex.scr beside it in
; its settings mode. A shortcut straight to Tolvex.scr would not do: Windows opens a .scr
; through its file type's command, "%1" /S, which drops the shortcut's own arguments.
; Defines given by the build: OUTFILE, ICON, VERSION, VERSION_QUAD, PRODUCT, PUBLISHER, COPYRIGHT.
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
SetCompressor zlib
Icon "${ICON}"
OutFile "${OUTFILE}"
Name "${PRODUCT}"
Caption "${PRODUCT}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "Tolvex スライドショーの設定"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"

Section
  ClearErrors
  Exec '"$EXEDIR\Tolvex.scr" /c'
  IfErrors 0 +2
    MessageBox MB_ICONSTOP|MB_OK "Tolvex.scr を起動できません。$\r$\n$\r$\n$EXEDIR\Tolvex.scr"
SectionEnd
