# Writes files.nsh, what trivane.nsi installs, checks and removes, from the
# staging folder as it is now, so that the lists never drift from the files:
#   cmake -DSTAGE=<folder> -DOUT=<folder> -P FileLists.cmake
# It defines:
#   TRIVANE_INSTALL_FILES        the File commands, folder by folder;
#   TRIVANE_CHECK_FILES fn       $R1 = each installed path, then Call fn;
#   TRIVANE_DELETE_FILES         the Delete commands, then the emptied folders;
#   TRIVANE_SIZE_KB              the files' size in KiB (rounded up);
#   TRIVANE_HAS_WINDOW           when trivane.exe is staged.
if(NOT IS_DIRECTORY "${STAGE}" OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DSTAGE=<folder> -DOUT=<folder> -P FileLists.cmake")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "FileLists: ${STAGE} is empty")
endif()

# makensis reads "$" as a variable and '"' as the end of a string.
function(nsis_quote text out)
  string(REPLACE "$" "$$" text "${text}")
  string(REPLACE "\"" "$\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(install "")
set(check "")
set(delete "")
set(folders "")
set(current_folder "-")
set(bytes 0)
foreach(rel ${files})
  get_filename_component(folder "${rel}" DIRECTORY)
  string(REPLACE "/" "\\" win "${rel}")
  nsis_quote("${win}" win)
  nsis_quote("${STAGE}/${rel}" source)
  if(NOT folder STREQUAL current_folder)
    string(REPLACE "/" "\\" win_folder "${folder}")
    nsis_quote("${win_folder}" win_folder)
    if(folder STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\\${win_folder}\"\n")
      # Every level, so that nested folders go too.
      set(level "${folder}")
      while(NOT level STREQUAL "")
        list(APPEND folders "${level}")
        get_filename_component(level "${level}" DIRECTORY)
      endwhile()
    endif()
    set(current_folder "${folder}")
  endif()
  string(APPEND install "  File \"${source}\"\n")
  string(APPEND check "  StrCpy $R1 \"$INSTDIR\\${win}\"\n  Call \${fn}\n")
  string(APPEND delete "  Delete \"$INSTDIR\\${win}\"\n")
  file(SIZE "${STAGE}/${rel}" size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
# Deepest first: a folder is empty only once its sub-folders are gone.
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder ${folders})
  string(REPLACE "/" "\\" win_folder "${folder}")
  nsis_quote("${win_folder}" win_folder)
  string(APPEND delete "  RMDir \"$INSTDIR\\${win_folder}\"\n")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")

set(text "; Made by FileLists.cmake from ${STAGE}: do not edit.\n")
string(APPEND text "!define TRIVANE_SIZE_KB ${kib}\n")
if(EXISTS "${STAGE}/trivane.exe")
  string(APPEND text "!define TRIVANE_HAS_WINDOW\n")
endif()
string(APPEND text "!macro TRIVANE_INSTALL_FILES\n${install}!macroend\n")
string(APPEND text "!macro TRIVANE_CHECK_FILES fn\n${check}!macroend\n")
string(APPEND text "!macro TRIVANE_DELETE_FILES\n${delete}!macroend\n")
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/files.nsh" "${text}")
