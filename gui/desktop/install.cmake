# The desktop entry and the icon, so that Kiv appears in a Linux desktop's
# application menu after `cmake --install`. Included by the top-level
# CMakeLists.txt, which has already included GNUInstallDirs.
set(KIV_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KIV_ICON_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)

install(FILES ${KIV_DESKTOP_DIR}/kiv.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${KIV_ICON_DIR}/kiv-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kiv.png)
endforeach()
install(FILES ${KIV_ICON_DIR}/kiv.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# *.kiv as a file type of its own, opened by the desktop entry above.
install(FILES ${KIV_DESKTOP_DIR}/kiv-circuit.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
