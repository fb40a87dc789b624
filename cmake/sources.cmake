# A static library of one folder, named after it, from the folder's sources by their
# names: a file that calls Win32 ends in _win32.cpp and builds only for Windows; a
# native stand-in for one ends in _posix.cpp; every other .cpp is portable and builds
# in both trees. The further arguments are the libraries of the layers below it.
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
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
