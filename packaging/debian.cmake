# Debian packages made by CPack (scripts/package.sh):
#   quorlaven-host   - components "host" (program, native libraries, menu entry,
#                      icons) and "service" (the lock-screen service program,
#                      its systemd unit, polkit policy and PAM file, whose
#                      install rules say COMPONENT service)
#   quorlaven-device - component "device" (the device command line)
# Dependencies come from dpkg-shlibdeps over the installed ELF files; only what
# is loaded at run time without being linked is listed by hand below.
include(GNUInstallDirs)

set(QV_PACKAGE_MAINTAINER "Quorlaven Host Developers <packages@quorlaven.org>" CACHE STRING
  "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorlaven-host)
set(CPACK_PACKAGE_VENDOR "Quorlaven")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}+${QV_BUILD_NUMBER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "${QV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The native libraries sit beside the program, not on the linker's path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/bin)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL host service device)
set(CPACK_COMPONENT_HOST_GROUP host)
set(CPACK_COMPONENT_SERVICE_GROUP host)
set(CPACK_COMPONENT_DEVICE_GROUP device)

set(CPACK_DEBIAN_HOST_PACKAGE_NAME quorlaven-host)
set(CPACK_DEBIAN_HOST_FILE_NAME DEB-DEFAULT)
# Only a build that names an update server can keep itself current.
if(QV_UPDATE_SERVER)
  set(QV_UPDATES_SENTENCE " the program keeps itself current with signed updates.")
else()
  set(QV_UPDATES_SENTENCE " updates come with the package.")
endif()
set(CPACK_DEBIAN_HOST_DESCRIPTION "Remote desktop host for phones and tablets on the LAN
Quorlaven Host lets paired phones and tablets on the local network see this
computer's screen or one window as a live video stream, hear its sound and
control it with keyboard, mouse and touch. The window and tray icon approve
new devices;${QV_UPDATES_SENTENCE}")
# Loaded at run time, so no ELF file names them: the window's Qt Quick modules
# and the Qt TLS backend's OpenSSL (for updates), the icon theme, and pkexec
# for installing updates.
set(QV_HOST_RUNTIME_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qt6-qpa-plugins, libssl3, hicolor-icon-theme, pkexec | policykit-1")
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "${QV_HOST_RUNTIME_DEPENDS}")
# What it talks to when present: the network advertisement, the secret store
# for pairings, and the sound server it records.
set(CPACK_DEBIAN_HOST_PACKAGE_RECOMMENDS "avahi-daemon, gnome-keyring, pulseaudio | pipewire-pulse")
# Maintainer scripts of the host's package (postinst, prerm, ...): a folder
# added before this file appends its scripts with
#   set_property(GLOBAL APPEND PROPERTY QV_HOST_PACKAGE_SCRIPTS path/postinst)
get_property(QV_HOST_PACKAGE_SCRIPTS GLOBAL PROPERTY QV_HOST_PACKAGE_SCRIPTS)
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA "${QV_HOST_PACKAGE_SCRIPTS}")
# Scripts 0755 and the other control files 0644, whatever the source tree's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_DEVICE_PACKAGE_NAME quorlaven-device)
set(CPACK_DEBIAN_DEVICE_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVICE_DESCRIPTION "Device side of Quorlaven Host, for testing a host
A command line that pairs with a Quorlaven Host, reconnects, reads its
information, statistics and app list, streams and decodes its picture and
sound, and sends input: the client side of the protocol, for people testing
a host from another computer.")
# Loaded at run time, so no ELF file names it: the platform plug-in that
# `view --window` opens its window through.
set(CPACK_DEBIAN_DEVICE_PACKAGE_DEPENDS "qt6-qpa-plugins")

# Debian's policy files: copyright and changelog in each package's doc folder.
string(TIMESTAMP QV_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(package host device)
  set(doc ${CMAKE_BINARY_DIR}/packaging/quorlaven-${package})
  set(QV_PACKAGE_NAME quorlaven-${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${doc}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${doc}/changelog)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorlaven-${package} COMPONENT ${package})
endforeach()

# A manual page for each program on the command path.
foreach(page quorlaven_host:host quorlaven-device:device)
  string(REPLACE ":" ";" parts ${page})
  list(GET parts 0 program)
  list(GET parts 1 package)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/man/${program}.1
    ${CMAKE_BINARY_DIR}/packaging/man/${program}.1 COPYONLY)
  execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/man/${program}.1)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/man/${program}.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${package})
endforeach()

# What CPack runs is the install, not the whole build: scripts/package.sh
# builds the installed targets first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)
cpack_add_component(host REQUIRED)
cpack_add_component(service)
cpack_add_component(device)
