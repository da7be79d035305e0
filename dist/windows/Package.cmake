# Makes the Windows packages from the built programs, as a script (target
# windows_package):
#   cmake -DPROGRAMS="a.exe|b.exe" -DQT=<prefix> -DSTRIP=<strip> -DGUI=ON|OFF
#         -DVERSION=x.y.z -DPACKAGE_DIR=<folder> -DMAKENSIS=<makensis> [-DICON=<file.ico>] -P Package.cmake
# 1. <PACKAGE_DIR>/stage: the programs with what they load (WindowsRuntime.cmake,
#    without the test suites' Qt6Test), made anew so nothing stale is shipped;
# 2. Trivane-<version>-setup.exe, the per-user installer of exactly those files;
# 3. Trivane-<version>-win64.zip, the same files, a copy that runs where it lies.
foreach(var PROGRAMS QT VERSION PACKAGE_DIR MAKENSIS)
  if(NOT ${var})
    message(FATAL_ERROR "Package.cmake: ${var} is required")
  endif()
endforeach()
set(stage "${PACKAGE_DIR}/stage")
set(setup "${PACKAGE_DIR}/Trivane-${VERSION}-setup.exe")
set(zip "${PACKAGE_DIR}/Trivane-${VERSION}-win64.zip")

file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program ${programs})
  file(COPY "${program}" DESTINATION "${stage}")
endforeach()
set(DEST "${stage}")
set(NO_TEST ON)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/WindowsRuntime.cmake")

execute_process(COMMAND "${CMAKE_COMMAND}" -DSTAGE=${stage} -DOUT=${PACKAGE_DIR}/nsis
                        -P "${CMAKE_CURRENT_LIST_DIR}/FileLists.cmake"
                COMMAND_ERROR_IS_FATAL ANY)

set(icon_define)
if(ICON AND EXISTS "${ICON}")
  set(icon_define "-DICON=${ICON}")
endif()

# Written beside, then moved: a failed run leaves no installer that looks whole.
execute_process(COMMAND "${MAKENSIS}" -V2 -NOCD
                        "-DVERSION=${VERSION}" "-DLISTS=${PACKAGE_DIR}/nsis" "-DOUTFILE=${setup}.part"
                        ${icon_define}
                        "${CMAKE_CURRENT_LIST_DIR}/trivane.nsi"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${setup}.part")
  message(FATAL_ERROR "makensis failed (${result})")
endif()
file(RENAME "${setup}.part" "${setup}")

file(GLOB entries RELATIVE "${stage}" "${stage}/*")
list(SORT entries)
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip -- ${entries}
                WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Windows packages: ${setup}, ${zip}")
