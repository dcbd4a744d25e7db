# The Debian package: `cpack -G DEB` in a build of the "package" preset makes
# remote_VERSION_ARCH.deb from the install rules. Only what remote_install_program and
# apps/remote/data install goes in: the programs, their manual pages, the desktop entry, the
# metainfo and the icons. The dependencies on shared libraries are computed from the programs
# by dpkg-shlibdeps; what they open by path is named here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME remote)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvo")
set(CPACK_PACKAGE_CONTACT "Orvo <remote@orvo.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "reach other machines over SSH, VNC or an Orvo device's shared screen")
set(CPACK_PACKAGE_DESCRIPTION
    "Remote keeps a shared, replicated list of saved connections and opens
one live session at a time: an SSH terminal, a VNC remote desktop, or the
shared screen of an Orvo device. SSH host keys are pinned in a private
trust store. remote-ctl drives the running application from scripts.
remote-device shares this machine's X display with Remote over the
encrypted Orvo link, with the user's consent.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface's fonts are loaded from their files (runtime/ui/fonts.cpp).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
