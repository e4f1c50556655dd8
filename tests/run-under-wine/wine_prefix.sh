#!/usr/bin/env bash
# wine_prefix.sh create PREFIX RECORD_LAUNCH_EXE | remove PREFIX
#
# The private wine prefix of one test run: made new, with visual themes on
# (the system task dialog needs them), .bin files opened by a program that
# records each launch instead of running anything, "mailto:" and web links
# handed by wine to a recording script instead of the desktop's mail program
# and browser, and no
# menu entries on this machine's desktop for what the tests install.
set -euo pipefail
action=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

case $action in
  create)
    record_launch=$3
    [ ! -d "$prefix" ] || { wineserver -k 2>/dev/null || true; rm -rf "$prefix"; }
    wineboot -i >/dev/null 2>&1
    wineserver -w
    mkdir -p "$prefix/drive_c/tarnwell"
    cp "$record_launch" "$prefix/drive_c/tarnwell/record-launch.exe"
    theme='C:\windows\resources\themes\light\light.msstyles'
    [ -f "$prefix/drive_c/windows/resources/themes/light/light.msstyles" ] || { echo "no theme in the prefix" >&2; exit 1; }
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /d 1 /f >/dev/null
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v DllName /d "$theme" /f >/dev/null
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ColorName /d Blue /f >/dev/null
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v SizeName /d NormalSize /f >/dev/null
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null
    cp "$(dirname "$0")/../support/recording-xdg-open.sh" "$prefix/drive_c/tarnwell/record-mailer.sh"
    wine reg add 'HKCU\Software\Wine\WineBrowser' /v Mailers /d "$prefix/drive_c/tarnwell/record-mailer.sh" /f >/dev/null
    wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$prefix/drive_c/tarnwell/record-mailer.sh" /f >/dev/null
    wine reg add 'HKCR\.bin' /ve /d TarnwellFirmware /f >/dev/null
    wine reg add 'HKCR\TarnwellFirmware\shell\open\command' /ve \
      /d '"C:\tarnwell\record-launch.exe" "%1"' /f >/dev/null
    wineserver -w
    ;;
  remove)
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
    ;;
  *)
    echo "usage: $0 create PREFIX RECORD_LAUNCH_EXE | remove PREFIX" >&2
    exit 2
    ;;
esac
