# Desktop integration and the Debian package.
#
#   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build && (cd build && cpack -G DEB)
#
# The program folder (executables, COND/, HELP/, MASKDATA/, DATA/) installs below lib/owlwatch/;
# the rules for it live beside the targets that make its files. Added here: the launchers in bin/,
# the menu entry, the icons and the marker that tells the program it runs from an installed copy
# and should keep its files in a per-user program folder (see src/settings/user_program_folder.h).

if(OWLWATCH_CORE_ONLY)
    return()
endif()

set(owlwatch_packaging_dir "${CMAKE_CURRENT_LIST_DIR}")

install(PROGRAMS "${owlwatch_packaging_dir}/owlwatch-launcher.sh" DESTINATION bin RENAME owlwatch)
install(PROGRAMS "${owlwatch_packaging_dir}/owlwatch-launcher.sh" DESTINATION bin RENAME owlwatch-tool)
install(FILES "${owlwatch_packaging_dir}/owlwatch.desktop" DESTINATION share/applications)
# The result files' type, so a double click in a file manager opens them in the program. The
# shared-mime-info and desktop-file-utils triggers rebuild the caches when the package goes in.
install(FILES "${owlwatch_packaging_dir}/owlwatch-mime.xml" DESTINATION share/mime/packages RENAME owlwatch.xml)
if(OWLWATCH_ICON_DIR)
    install(DIRECTORY "${OWLWATCH_ICON_DIR}/hicolor" DESTINATION share/icons)
endif()
# The marker holds the folder the copy was installed to; a copy of that folder taken elsewhere
# is a portable program folder again.
install(CODE [[
    set(owlwatch_installed_root "${CMAKE_INSTALL_PREFIX}/lib/owlwatch")
    file(WRITE "$ENV{DESTDIR}${owlwatch_installed_root}/INSTALLED" "${owlwatch_installed_root}\n")
    message(STATUS "Installing: $ENV{DESTDIR}${owlwatch_installed_root}/INSTALLED")
]])

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "owlwatch")
set(CPACK_PACKAGE_VERSION "${OWLWATCH_VERSION}")
set(CPACK_PACKAGE_VENDOR "owlwatch project")
set(CPACK_PACKAGE_CONTACT "owlwatch maintainers <owlwatch@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "continuous performance test of sustained attention (みみずく)")
set(CPACK_PACKAGE_DESCRIPTION
    "owlwatch administers a computerised continuous performance test (CPT) of sustained attention
and impulsivity to one subject at a time, times every response to the millisecond, scores it,
shows the results and keeps each valid run as a masked binary result file. The user interface
is Japanese; every text shown to the subject also exists in kana for children. Includes the
command-line tool owlwatch-tool for reports and CSV export.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Libraries the executables link come from dpkg-shlibdeps; what they load at run time is listed:
# the Japanese font, the GStreamer plugins without which Qt Multimedia cannot play the sounds,
# xdg-utils for opening the manual and the mask folder, shared-mime-info for the result type, and
# Qt's Japanese translation for the texts of the file, print and message dialogs. On a minimal
# system nothing else brings in what a double click on a result file needs: desktop-file-utils,
# whose trigger builds the desktop database that GIO looks the type's program up in, and
# libfile-mimeinfo-perl, without which xdg-mime names a file's type by file(1), which knows no
# result file.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-gothic | fonts-noto-cjk, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils, shared-mime-info, desktop-file-utils, libfile-mimeinfo-perl, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "evince | okular | atril | qpdfview | mupdf")
set(CPACK_STRIP_FILES ON)
include(CPack)
