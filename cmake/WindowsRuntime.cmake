# Gathers what the Windows programs load beside them, so that a folder of the
# build runs where it lies (and under wine): the Qt DLLs and plugins, and the
# compiler's runtime. Run as a script:
#   cmake -DQT=<prefix> -DDEST=<folder> -DSTRIP=<strip> [-DGUI=ON] [-DNO_TEST=ON] -P WindowsRuntime.cmake
# The compiler's libstdc++ carries debug information: the copies are stripped.
# Only the test suites load Qt6Test: NO_TEST leaves it out of what is shipped.
set(qt_dlls Qt6Core Qt6Network Qt6Gui)
if(NOT NO_TEST)
  list(APPEND qt_dlls Qt6Test)
endif()
if(GUI)
  list(APPEND qt_dlls Qt6Widgets Qt6PrintSupport)
endif()
set(plugins tls/qschannelbackend tls/qcertonlybackend
            platforms/qoffscreen platforms/qminimal platforms/qwindows
            imageformats/qico imageformats/qjpeg imageformats/qgif
            styles/qwindowsvistastyle)
set(runtime /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
            /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
            /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)

function(copy_if_newer from to)
  if(NOT EXISTS "${to}" OR "${from}" IS_NEWER_THAN "${to}")
    get_filename_component(dir "${to}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${from}" "${to}")
    if(STRIP)
      execute_process(COMMAND "${STRIP}" --strip-debug "${to}")
    endif()
  endif()
endfunction()

foreach(dll ${qt_dlls})
  copy_if_newer("${QT}/bin/${dll}.dll" "${DEST}/${dll}.dll")
endforeach()
foreach(plugin ${plugins})
  if(EXISTS "${QT}/plugins/${plugin}.dll")
    copy_if_newer("${QT}/plugins/${plugin}.dll" "${DEST}/${plugin}.dll")
  endif()
endforeach()
foreach(dll ${runtime})
  get_filename_component(name "${dll}" NAME)
  copy_if_newer("${dll}" "${DEST}/${name}")
endforeach()
