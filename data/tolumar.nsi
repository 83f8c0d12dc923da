; The Windows installer: for the current user only, so no administrator rights;
; a Start-menu shortcut, an entry among the installed programs, and an
; uninstaller that takes all of it away again. scripts/package-windows.sh
; defines VERSION, STAGE (the files to install), FILES (the uninstaller's list
; of them), ICON and OUTFILE.
; A 64-bit installer for a 64-bit program.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolumar"
; Held by Tolumar while it runs in the user's session (src/windows_session.cpp).
!define RUNNING_MUTEX "Local\org.tolumar.Tolumar"

Name "Tolumar"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tolumar"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tolumar ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "Tolumar"
VIAddVersionKey /LANG=2052 "CompanyName" "The Tolumar team"
VIAddVersionKey /LANG=2052 "FileDescription" "Tolumar ${VERSION} setup"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright 2026 The Tolumar team"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION start_tolumar
; Checked again as the last page before the files: Tolumar may have been started meanwhile.
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE wait_till_quit
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.wait_till_quit
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; A running Tolumar holds its files open: Windows would refuse to replace or
; delete them one by one, and leave the old program half replaced or half removed.
; So nothing starts while it runs; silently (/S) the setup ends at once with
; status 2, having changed nothing.
!macro WAIT_TILL_QUIT un
Function ${un}wait_till_quit
    check:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    IntPtrCmp $0 0 done
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Tolumar 正在运行。请先在托盘图标的菜单中选择“退出程序”，然后点“重试”。" \
        /SD IDCANCEL IDRETRY check
    SetErrorLevel 2
    Quit
    done:
FunctionEnd
!macroend
!insertmacro WAIT_TILL_QUIT ""
!insertmacro WAIT_TILL_QUIT "un."

Function .onInit
    Call wait_till_quit
FunctionEnd

Function un.onInit
    Call un.wait_till_quit
FunctionEnd

; The finish page's run box: one Tolumar only, should the user have started one already.
Function start_tolumar
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    IntPtrCmp $0 0 start
    System::Call 'kernel32::CloseHandle(p r0)'
    Return
    start:
    Exec '"$INSTDIR\tolumar.exe"'
FunctionEnd

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Tolumar.lnk" "$INSTDIR\tolumar.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tolumar"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Tolumar team"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolumar.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what was installed goes: the folder may have been chosen by hand.
Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Tolumar.lnk"
    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
