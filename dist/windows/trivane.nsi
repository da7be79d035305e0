; Trivane's installer for one Windows user, without administrator rights.
;
; makensis -DVERSION=3.0.6 -DLISTS=<folder of files.nsh> -DOUTFILE=<setup.exe>
;          [-DCOMPRESSOR=zlib] trivane.nsi
; files.nsh comes from FileLists.cmake, made from the staging folder at each
; build, so the files installed, checked and removed are always the ones staged.
;
; Switches: /S silent, /D=<folder> another folder (last, unquoted).
; Uninstaller: /S silent, /PURGE also removes the user's settings and history.
; Exit codes: 0 done, 2 cancelled or stopped (files in use: nothing changed).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
!ifdef COMPRESSOR
  SetCompressor ${COMPRESSOR}
!else
  SetCompressor /SOLID lzma
!endif

!ifndef VERSION
  !error "VERSION is required"
!endif
!ifndef LISTS
  !error "LISTS is required"
!endif
!ifndef OUTFILE
  !error "OUTFILE is required"
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "${LISTS}/files.nsh"

!define PRODUCT "Trivane"
!define PUBLISHER "Olmero Pro"
!define UNINSTALLER "Uninstall Trivane.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Trivane"
!define APP_KEY "Software\Olmero\Trivane"
!define CAPABILITIES_KEY "${APP_KEY}\Capabilities"
!define PROGID "Trivane.tel"
; The user's own files, kept by an uninstall unless asked (%APPDATA%\Olmero,
; where an installed Trivane keeps them).
!define USER_FOLDER "Olmero"
!define SETTINGS_FILE "Trivane.ini"
!define HISTORY_FILE "historique.sqlite"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the previous version went.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
; A file that cannot be written stops the install rather than being skipped.
AllowSkipFiles off
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1036 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "${PUBLISHER}"

!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
# The program's own icon (src/app/trivane.rc) on the installer and uninstaller.
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!ifdef TRIVANE_HAS_WINDOW
  !define MUI_FINISHPAGE_RUN "$INSTDIR\trivane.exe"
  !define MUI_FINISHPAGE_RUN_TEXT "Lancer Trivane"
!endif
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "Vos paramètres et votre historique sont conservés, sauf si vous cochez la case ci-dessous."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "French"

; $R0: the first file of the list that some program holds open (a running
; Trivane), or "" when every one can be replaced. Opening for writing fails
; on a file a process has loaded, as replacing it would.
!macro TRIVANE_FILE_BUSY un
  Function ${un}FileBusy
    IfFileExists "$R1" 0 done
    ClearErrors
    FileOpen $R2 "$R1" a
    IfErrors busy
    FileClose $R2
    Goto done
  busy:
    StrCmp $R0 "" 0 done
    StrCpy $R0 "$R1"
  done:
  FunctionEnd

  ; Asks until the files are free; stops (exit code 2, nothing touched) when
  ; the user cancels or when nobody can be asked.
  Function ${un}WaitFilesFree
  retry:
    StrCpy $R0 ""
    !insertmacro TRIVANE_CHECK_FILES ${un}FileBusy
    StrCmp $R0 "" free
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Trivane est en cours d'utilisation ($R0).$\r$\n$\r$\nFermez Trivane, puis choisissez Réessayer." \
      /SD IDCANCEL IDRETRY retry
    DetailPrint "Fichier en cours d'utilisation : $R0"
    SetErrorLevel 2
    Abort "Trivane est en cours d'utilisation : rien n'a été modifié."
  free:
  FunctionEnd
!macroend
!insertmacro TRIVANE_FILE_BUSY ""
!insertmacro TRIVANE_FILE_BUSY "un."

Section "Trivane" SecMain
  SectionIn RO
  SetShellVarContext current
  Call WaitFilesFree

  !insertmacro TRIVANE_INSTALL_FILES
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" ${TRIVANE_SIZE_KB}

!ifdef TRIVANE_HAS_WINDOW
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\trivane.exe,0"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\trivane.exe" "" "$INSTDIR\trivane.exe" 0

  ; tel: links open in Trivane, and Windows lists it among the programs
  ; for tel: in its default applications.
  WriteRegStr HKCU "Software\Classes\tel" "" "URL:tel"
  WriteRegStr HKCU "Software\Classes\tel" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\tel\DefaultIcon" "" "$INSTDIR\trivane.exe,0"
  WriteRegStr HKCU "Software\Classes\tel\shell\open\command" "" '"$INSTDIR\trivane.exe" "%1"'

  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "Numéro de téléphone (Trivane)"
  WriteRegStr HKCU "Software\Classes\${PROGID}" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\trivane.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\trivane.exe" "%1"'

  WriteRegStr HKCU "${CAPABILITIES_KEY}" "ApplicationName" "${PRODUCT}"
  WriteRegStr HKCU "${CAPABILITIES_KEY}" "ApplicationDescription" \
    "Annuaire inversé d'Olmero Pro : qui se cache derrière un numéro de téléphone."
  WriteRegStr HKCU "${CAPABILITIES_KEY}\URLAssociations" "tel" "${PROGID}"
  WriteRegStr HKCU "Software\RegisteredApplications" "${PRODUCT}" "${CAPABILITIES_KEY}"
!else
  ; Without the window, the uninstaller's own icon stands for the product.
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
!endif
SectionEnd

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "un.Trivane" SecUnMain
  SectionIn RO
  SetShellVarContext current
  Call un.WaitFilesFree

  !insertmacro TRIVANE_DELETE_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: what the user put there stays, with its folder.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; tel: goes only while it still opens this Trivane: another program may
  ; have taken it since.
  ReadRegStr $0 HKCU "Software\Classes\tel\shell\open\command" ""
  StrCmp $0 '"$INSTDIR\trivane.exe" "%1"' 0 +2
    DeleteRegKey HKCU "Software\Classes\tel"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegValue HKCU "Software\RegisteredApplications" "${PRODUCT}"
  DeleteRegKey /ifempty HKCU "Software\RegisteredApplications"
  DeleteRegKey HKCU "${CAPABILITIES_KEY}"
  DeleteRegKey /ifempty HKCU "${APP_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Olmero"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd

Section /o "un.Supprimer aussi mes paramètres et mon historique" SecUnPurge
  SetShellVarContext current
  Delete "$APPDATA\${USER_FOLDER}\${SETTINGS_FILE}"
  Delete "$APPDATA\${USER_FOLDER}\${HISTORY_FILE}"
  Delete "$APPDATA\${USER_FOLDER}\${HISTORY_FILE}-journal"
  Delete "$APPDATA\${USER_FOLDER}\${HISTORY_FILE}-wal"
  Delete "$APPDATA\${USER_FOLDER}\${HISTORY_FILE}-shm"
  RMDir "$APPDATA\${USER_FOLDER}"
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  IfErrors done
    !insertmacro SelectSection ${SecUnPurge}
  done:
FunctionEnd
