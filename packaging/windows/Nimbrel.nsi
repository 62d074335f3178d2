; Nimbrel's installer for Windows x64 (NSIS 3, Modern UI 2). packaging/windows/CMakeLists.txt runs
; makensis with these defines:
;   VERSION       the package's version (1.0.0)
;   APP_VERSION   the four-part program version (1.0.0.2)
;   OUTFILE       the installer to write
;   FILES_NSH     the staged folder's files as install instructions (Stage.cmake writes it)
;   UNFILES_NSH   the same files as delete instructions, folders last
;   HAS_GUI       defined when the folder holds bin\nimbrel.exe
;   ICON          the program's icon, also the installer's and the uninstaller's
;
; The installer asks for the interface language (one page, the languages of po/ plus English),
; copies the portable folder (bin\ beside res\) into Program Files, and writes the product's
; uninstall record under HKLM, whose value "Inno Setup: Language" holds the chosen language's
; locale text (de_DE, ja_JP, ...): the program reads it there when Nimbrel.ini names no language.
; /S installs silently in the system's language; /LANG=<Windows locale identifier> chooses one of
; ours (1031 German, 1041 Japanese, ...) with or without /S.

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Nimbrel"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}_is1"
!define LANGUAGE_VALUE "Inno Setup: Language"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

; Every language of the list, not only those of the system's code page.
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_ABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The languages and the locale texts of their catalogues, as app/Nimbrel.ini.in lists them (its
; Code is NSIS's language identifier). English first: the fallback when the system's language is
; none of these.
!macro NIMBREL_LANGUAGES ITEM
    !insertmacro ${ITEM} English 1033 en_US
    !insertmacro ${ITEM} German 1031 de_DE
    !insertmacro ${ITEM} French 1036 fr_FR
    !insertmacro ${ITEM} SpanishInternational 3082 es_ES
    !insertmacro ${ITEM} Italian 1040 it_IT
    !insertmacro ${ITEM} Japanese 1041 ja_JP
    !insertmacro ${ITEM} SimpChinese 2052 zh_CN
    !insertmacro ${ITEM} PortugueseBR 1046 pt_BR
    !insertmacro ${ITEM} Russian 1049 ru_RU
!macroend

!macro LANGUAGE_PAGE_ENTRY NAME CODE LOCALE
    !insertmacro MUI_LANGUAGE "${NAME}"
!macroend
!insertmacro NIMBREL_LANGUAGES LANGUAGE_PAGE_ENTRY
!insertmacro MUI_RESERVEFILE_LANGDLL

; $R9: the locale text of $LANGUAGE, empty when it is none of ours.
!macro LOCALE_OF_CODE NAME CODE LOCALE
    StrCmp $LANGUAGE ${CODE} 0 +2
    StrCpy $R9 "${LOCALE}"
!macroend
; $LANGUAGE: the identifier of the locale text in $R9, unchanged when it is none of ours.
!macro CODE_OF_LOCALE NAME CODE LOCALE
    StrCmpS $R9 "${LOCALE}" 0 +2
    StrCpy $LANGUAGE ${CODE}
!macroend

VIProductVersion ${APP_VERSION}
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductName "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileVersion "${APP_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileDescription "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} LegalCopyright "Nimbrel developers"

Function .onInit
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/LANG=" $1
    ${If} ${Errors}
        ; The page is skipped under /S, which keeps the system's language.
        !insertmacro MUI_LANGDLL_DISPLAY
    ${Else}
        StrCpy $LANGUAGE $1
        StrCpy $R9 ""
        !insertmacro NIMBREL_LANGUAGES LOCALE_OF_CODE
        ${If} $R9 == ""
            StrCpy $LANGUAGE ${LANG_ENGLISH}
        ${EndIf}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    ; The uninstaller speaks the language chosen at installation.
    ReadRegStr $R9 HKLM "${UNINSTALL_KEY}" "${LANGUAGE_VALUE}"
    !insertmacro NIMBREL_LANGUAGES CODE_OF_LOCALE
FunctionEnd

Section "Install"
    SetShellVarContext all
    !include "${FILES_NSH}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateDirectory "${START_MENU}"
    !ifdef HAS_GUI
        CreateShortcut "${START_MENU}\${PRODUCT}.lnk" "$INSTDIR\bin\nimbrel.exe"
    !endif
    CreateShortcut "${START_MENU}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\Uninstall.exe"

    StrCpy $R9 ""
    !insertmacro NIMBREL_LANGUAGES LOCALE_OF_CODE
    ${If} $R9 == ""
        StrCpy $R9 "en_US"
    ${EndIf}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${LANGUAGE_VALUE}" $R9
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Nimbrel developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    !ifdef HAS_GUI
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\nimbrel.exe"
    !endif
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    ; Only what the installer put there: a folder the user added files to stays, with them.
    !include "${UNFILES_NSH}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    !ifdef HAS_GUI
        Delete "${START_MENU}\${PRODUCT}.lnk"
    !endif
    Delete "${START_MENU}\Uninstall ${PRODUCT}.lnk"
    RMDir "${START_MENU}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
