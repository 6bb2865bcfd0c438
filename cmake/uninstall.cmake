# Removes what `cmake --install` put in place, as its manifest lists it:
#   cmake -D MANIFEST=BUILD_DIR/install_manifest.txt -D OWN=share/doc/reljoin
#         -P cmake/uninstall.cmake
# (the `uninstall` target runs this on the build folder's manifest). Every
# listed file goes, and then every folder that this left empty, as long as it
# is reljoin's own: OWN names such folders (a list) as they stand below the
# prefix, whatever prefix the install was given. Shared folders such as bin/
# or share/man/man1/ stay, however empty. A listed file that is already gone
# is named and passed over. The manifest itself stays, so the same install
# can be undone again.
if(NOT DEFINED MANIFEST OR NOT DEFINED OWN)
  message(FATAL_ERROR "uninstall: set MANIFEST to an install_manifest.txt and OWN to the "
                      "install's own folders")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: no ${MANIFEST}: nothing was installed from this build "
                      "folder (run `cmake --install` first)")
endif()

file(STRINGS "${MANIFEST}" installed)
set(folders "")
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
      message(FATAL_ERROR "uninstall: cannot remove ${path}")
    endif()
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

# The folders below an own folder, and the own folder itself, the deepest
# first, so that a parent is empty once its children have gone.
set(emptied "")
foreach(folder IN LISTS folders)
  foreach(root IN LISTS OWN)
    string(FIND "${folder}/" "/${root}/" at REVERSE)
    if(at GREATER_EQUAL 0)
      string(LENGTH "/${root}" rootLength)
      math(EXPR end "${at} + ${rootLength}")
      string(SUBSTRING "${folder}" 0 ${end} top)
      while(NOT folder STREQUAL top)
        list(APPEND emptied "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
      endwhile()
      list(APPEND emptied "${top}")
      break()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES emptied)
list(SORT emptied ORDER DESCENDING)
foreach(folder IN LISTS emptied)
  file(GLOB left "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT left)
    message(STATUS "Removing ${folder}/")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
