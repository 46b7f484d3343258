; The Windows installer, tunnel-VERSION-windows-x64-setup.exe (NSIS; CMakeLists.txt beside this
; file makes it as the windows build's target `installer`). It installs what `cmake --install`
; gives (STAGE): each program and its screen saver, README.txt and LICENSE.txt.
;
; For all users (administrators; /AllUsers): the programs in Program Files\tunnel, the screen
; savers in the system folder, where Windows' screen saver settings list them, and the Start menu
; entries for everyone. For the current user alone (/CurrentUser, no rights needed): the programs
; and the screen savers in the user's programs folder (AppData\Local\Programs\tunnel), the Start
; menu entries for that user, and the screen saver the user chooses set as theirs, as Windows'
; own right-click "Install" sets it (SCRNSAVE.EXE in HKCU\Control Panel\Desktop, the .scr's short
; name); /ScreenSaver=PROGRAM chooses it when silent. The uninstaller, registered in Apps &
; features, takes out all of it, and the user's settings (HKCU\Software\tunnel).
;
; Silent: /S, with /AllUsers or /CurrentUser, and /D=FOLDER last. Defines given by CMake:
; VERSION, PUBLISHER, STAGE (the installed files), PROGRAMS_NSH (ForEachProgram, below), ICON,
; OUTFILE.

Unicode true
Target amd64-unicode
; The same bytes from the same files: no file times are kept (the installed files get the time of
; their installing), and one solid LZMA stream.
SetDateSave off
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all

!define PRODUCT "tunnel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallFolder"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include "${PROGRAMS_NSH}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
Page custom ScreenSaverPage ScreenSaverPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Var ScreenSaver       ; the program whose screen saver becomes the user's, "" for none
Var GivenFolder       ; /D=, which MultiUser's start would otherwise replace

Function .onInit
  StrCpy $GivenFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $GivenFolder != ""
    StrCpy $INSTDIR $GivenFolder
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ScreenSaver=" $ScreenSaver
  ${If} ${Errors}
    StrCpy $ScreenSaver ""
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; --- the screen saver page, for the current user alone ---------------------------------------

!macro SaverButtonVariable NAME TITLE
  Var SaverButton_${NAME}
!macroend
!insertmacro ForEachProgram SaverButtonVariable

!macro SaverButton NAME TITLE
  ${NSD_CreateRadioButton} 10u $1u 100% 11u "${TITLE}"
  Pop $SaverButton_${NAME}
  ${If} $ScreenSaver == "${NAME}"
    ${NSD_Check} $SaverButton_${NAME}
  ${EndIf}
  IntOp $1 $1 + 13
!macroend

!macro SaverChosen NAME TITLE
  ${NSD_GetState} $SaverButton_${NAME} $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $ScreenSaver "${NAME}"
  ${EndIf}
!macroend

Function ScreenSaverPage
  ${If} $MultiUser.InstallMode == "AllUsers"
    Abort  ; all the screen savers are in Windows' list
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Screen saver" "Choose the screen saver to use."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 20u "Installed for you alone, the screen savers are not in Windows' list: the one chosen here becomes yours, as Windows' Install makes it. All of them are in the installation folder."
  Pop $0
  StrCpy $1 26
  !insertmacro ForEachProgram SaverButton
  ${NSD_CreateRadioButton} 10u $1u 100% 11u "Keep the screen saver I have"
  Pop $2
  ${If} $ScreenSaver == ""
    ${NSD_Check} $2
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ScreenSaverPageLeave
  StrCpy $ScreenSaver ""
  !insertmacro ForEachProgram SaverChosen
FunctionEnd

; --- installing -------------------------------------------------------------------------------

!macro InstallProgram NAME TITLE
  File "${STAGE}\${NAME}.exe"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetOutPath "$SYSDIR"
    File "${STAGE}\${NAME}.scr"
    SetOutPath "$INSTDIR"
  ${Else}
    File "${STAGE}\${NAME}.scr"
  ${EndIf}
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${TITLE}.lnk" "$INSTDIR\${NAME}.exe" "" "$INSTDIR\${NAME}.exe" 0 \
    SW_SHOWNORMAL "" "${TITLE}"
!macroend

!macro AddSaverSize NAME TITLE
  ${GetSize} "$SYSDIR" "/M=${NAME}.scr /S=0B /G=0" $0 $1 $2
  IntOp $3 $3 + $0
!macroend

Section
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  !insertmacro ForEachProgram InstallProgram
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ${If} $MultiUser.InstallMode == "CurrentUser"
  ${AndIf} $ScreenSaver != ""
    ${IfNot} ${FileExists} "$INSTDIR\$ScreenSaver.scr"
      Abort "There is no screen saver $ScreenSaver."
    ${EndIf}
    GetFullPathName /SHORT $0 "$INSTDIR\$ScreenSaver.scr"
    WriteRegStr HKCU "Control Panel\Desktop" "SCRNSAVE.EXE" $0
    ; SPI_SETSCREENSAVEACTIVE, kept and told to every window.
    System::Call "user32::SystemParametersInfoW(i 17, i 1, p 0, i 3)"
  ${EndIf}

  ; Where the uninstaller looks for the folder, and Apps & features' entry.
  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallFolder" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\glowtunnel.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size in KB: the folder's, and for all users the screen savers' in the system folder.
  ${GetSize} "$INSTDIR" "/S=0B" $3 $1 $2
  ${If} $MultiUser.InstallMode == "AllUsers"
    !insertmacro ForEachProgram AddSaverSize
  ${EndIf}
  IntOp $3 $3 + 1023
  IntOp $3 $3 / 1024
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $3
SectionEnd

; --- uninstalling -----------------------------------------------------------------------------

; The user's screen saver, where it is one of these: none again.
!macro ForgetScreenSaver PATH
  GetFullPathName /SHORT $1 "${PATH}"
  ${If} $0 == $1
  ${OrIf} $0 == "${PATH}"
    DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${EndIf}
!macroend

!macro UninstallProgram NAME TITLE
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${If} $MultiUser.InstallMode == "AllUsers"
    !insertmacro ForgetScreenSaver "$SYSDIR\${NAME}.scr"
    Delete "$SYSDIR\${NAME}.scr"
  ${Else}
    !insertmacro ForgetScreenSaver "$INSTDIR\${NAME}.scr"
    Delete "$INSTDIR\${NAME}.scr"
  ${EndIf}
  Delete "$INSTDIR\${NAME}.exe"
  Delete "$SMPROGRAMS\${PRODUCT}\${TITLE}.lnk"
!macroend

Section "Uninstall"
  !insertmacro ForEachProgram UninstallProgram
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${SETTINGS_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"  ; the screen savers' settings, kept for each user
SectionEnd
