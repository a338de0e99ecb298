# The Debian package of the program, built by CPack's DEB generator from the install
# rules. Its dependencies are Debian's own package names: dpkg-shlibdeps reads them off
# the libraries the two programs link (Qt 6, libusb, hidapi, the C++ runtime), so they
# follow whatever the build links without a list to keep in step by hand.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kor-t53k")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "KOR_T53K_USB developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cooled one-shot-colour CCD camera control and image processing")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "kor-t53k")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KOR_T53K_USB developers <kor-t53k@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The long description as dpkg shows it: CPack indents each line and marks the empty one.
set(CPACK_PACKAGE_DESCRIPTION
"KOR_T53K_USB drives a cooled one-shot-colour astronomical CCD camera on USB,
with its filter wheel, an LX200 mount, the autoguider socket and an
adaptive-optics unit: it takes images (single, series, continuous, focus
mode), saves them as raw, FITS and TIFF files, processes them with undo,
measures them and guides the telescope.

The package holds the program (kor-t53k), its command-line front end
(kor-t53k-cli), the manual, two desktop menu entries (the camera on USB and
the simulated camera) and a udev rule that gives the user at the seat and
the plugdev group access to the camera and its filter wheel.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Help opens the manual in the desktop's browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The maintainer scripts reload the udev rules, so a camera plugged in after the install is
# reachable without a reboot.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
