# Where the Windows packages are made: shared by their target
# (dist/windows) and by the check that installs them (tests/windows).
set(TRIVANE_WIN_PACKAGE_DIR "${CMAKE_BINARY_DIR}/package")
set(TRIVANE_WIN_SETUP "${TRIVANE_WIN_PACKAGE_DIR}/Trivane-${PROJECT_VERSION}-setup.exe")
set(TRIVANE_WIN_ZIP "${TRIVANE_WIN_PACKAGE_DIR}/Trivane-${PROJECT_VERSION}-win64.zip")
# Debian's nsis; outside the cross toolchain's find root.
find_program(TRIVANE_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
