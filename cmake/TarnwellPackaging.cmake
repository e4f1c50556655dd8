# The Debian package: `cpack -G DEB` in a build folder packs everything the
# build install()s, so a new executable needs only its own install() rule.
# The binaries are stripped, and their debug information goes into a
# companion -dbgsym package under /usr/lib/debug/.build-id/. Build with
# RelWithDebInfo (or Debug) so there is debug information to keep.
# Before CPack strips them, each installed executable gets a compressed table
# of its function names (.gnu_debugdata), which survives the stripping: the
# crash handler names our functions without the debug package.
if(NOT WIN32)
  foreach(executable tarnwell-updater tarnwell-crashhandler)
    install(CODE "
      execute_process(
        COMMAND bash \"${CMAKE_CURRENT_LIST_DIR}/keep-minimal-symbols.sh\"
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${executable}\"
        COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwell-updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Dolvin)
set(CPACK_PACKAGE_CONTACT "Tarnwell Developer <dev@tarnwell.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the firmware file of a Dolvin product up to date")
set(CPACK_PACKAGE_DESCRIPTION
  "Tarnwell Updater checks whether newer firmware exists for a Dolvin product,
downloads it with a progress window, and opens it with the desktop. Only a
complete download replaces the older firmware file.
.
The package adds a menu entry and a systemd user timer for a daily silent
check, which each user enables with
systemctl --user enable --now tarnwell-updater.timer")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries load at run time without linking it: the opener, Qt's X11
# platform and its SVG icon engine (the window icon).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, qt6-qpa-plugins, libqt6svg6")
# libproxy reads the GNOME setting through this plugin, KDE's through the other.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libproxy1-plugin-gsettings")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libproxy1-plugin-kconfig")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
