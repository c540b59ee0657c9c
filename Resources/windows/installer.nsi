; The Windows installer: a per-user install (no administrator rights) with a
; Start-menu entry, the .vx4_bank file type opening in the program, and an
; uninstaller registered with Windows. Silent with /S, also the uninstaller.
; Made by scripts/build-windows.sh:
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with the programs>
;            -DRESOURCES=<this folder> -DOUTFILE=<setup.exe> installer.nsi
; 64-bit, as the programs are: it also runs where only 64-bit Windows code can.
Target amd64-unicode

!ifndef VERSION | STAGE | RESOURCES | OUTFILE
!error "VERSION, STAGE, RESOURCES and OUTFILE must be defined"
!endif

!define PRODUCT "Bevra Manager"
!define VENDOR "Brunsk"
!define PROGID "BevraManager.Bank"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${VENDOR}\${PRODUCT}"
!define CLASSES "Software\Classes"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow

!include "MUI2.nsh"

!define MUI_ICON "${RESOURCES}\bevra.ico"
!define MUI_UNICON "${RESOURCES}\bevra.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\bevra-manager.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "${STAGE}\bevra-manager.exe"
    File "${STAGE}\bevra-bank.exe"
    File "${STAGE}\README.txt"
    File "${RESOURCES}\bank.ico"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\bevra-manager.exe"

    ; Bank files: their own type, icon and the program that opens them.
    WriteRegStr HKCU "${CLASSES}\.vx4_bank" "" "${PROGID}"
    WriteRegStr HKCU "${CLASSES}\.vx4_bank" "Content Type" "application/x-bevra-bank"
    WriteRegStr HKCU "${CLASSES}\.vx4_bank\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "${PRODUCT} bank"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\bank.ico"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\bevra-manager.exe" "%1"'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bevra-manager.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

    ; Explorer shows the new icon and the new program without a new login.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "un.${PRODUCT}" UnSecProgram
    SectionIn RO
    Delete "$INSTDIR\bevra-manager.exe"
    Delete "$INSTDIR\bevra-bank.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\bank.ico"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    ; The extension stays when another program has taken it meanwhile.
    DeleteRegValue HKCU "${CLASSES}\.vx4_bank\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKCU "${CLASSES}\.vx4_bank\OpenWithProgids"
    ReadRegStr $0 HKCU "${CLASSES}\.vx4_bank" ""
    StrCmp $0 "${PROGID}" 0 +2
    DeleteRegKey HKCU "${CLASSES}\.vx4_bank"
    DeleteRegKey HKCU "${CLASSES}\${PROGID}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"

    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Not ticked unless the user asks: the MIDI settings and the copies of the
; banks that Send kept outlive the program.
Section /o "un.Settings and bank history" UnSecData
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "Software\${VENDOR}"
    RMDir /r "$LOCALAPPDATA\${PRODUCT}"
SectionEnd
