# Adds the sources of one folder to the library by their names: a file that calls
# Win32 ends in _win32.cpp and builds only for Windows; a native stand-in for one
# ends in _posix.cpp; every other .cpp is portable and builds in both trees.
function(tolvex_add_folder_sources)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(source IN LISTS sources)
    if(source MATCHES "_win32\\.cpp$")
      if(WIN32)
        target_sources(tolvex PRIVATE ${source})
      endif()
    elseif(source MATCHES "_posix\\.cpp$")
      if(NOT WIN32)
        target_sources(tolvex PRIVATE ${source})
      endif()
    else()
      target_sources(tolvex PRIVATE ${source})
    endif()
  endforeach()
endfunction()
