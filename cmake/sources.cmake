# A static library of one folder, named after it, from the folder's sources by their
# names: a file that calls Win32 ends in _win32.cpp and builds only for Windows; a
# native stand-in for one ends in _posix.cpp; every other .cpp is portable and builds
# in both trees. The further arguments are the libraries of the layers below it.
#
# Each library's headers are reached as "<folder>/Name.h" through an include folder of
# its own in the build tree, which holds only that folder: a library sees its own
# headers and those of the libraries it links, so an include that reaches across or
# up the layers does not compile.
function(tolvex_layer_include_dir name folder out)
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

function(tolvex_add_folder_library name)
  add_library(${name} STATIC)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(source IN LISTS sources)
    if(source MATCHES "_win32\\.cpp$")
      if(WIN32)
        target_sources(${name} PRIVATE ${source})
      endif()
    elseif(source MATCHES "_posix\\.cpp$")
      if(NOT WIN32)
        target_sources(${name} PRIVATE ${source})
      endif()
    else()
      target_sources(${name} PRIVATE ${source})
    endif()
  endforeach()
  tolvex_layer_include_dir(${name} ${CMAKE_CURRENT_SOURCE_DIR} include_dir)
  target_include_directories(${name} PUBLIC ${include_dir})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
