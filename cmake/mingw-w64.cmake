# Cross build for Windows x86-64 with MinGW-w64 (posix threads, so std::thread exists).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Cross-built dependencies live under <deps>/mingw (scripts/setup.sh; the Makefile
# passes its DEPS_DIR); find them there only. try_compile projects read this file
# again and get the folder through CMAKE_TRY_COMPILE_PLATFORM_VARIABLES.
if(NOT TOLVEX_DEPS_DIR)
  set(TOLVEX_DEPS_DIR "${CMAKE_CURRENT_LIST_DIR}/../build/deps")
endif()
get_filename_component(TOLVEX_DEPS_DIR "${TOLVEX_DEPS_DIR}" ABSOLUTE)
set(TOLVEX_DEPS_DIR "${TOLVEX_DEPS_DIR}" CACHE PATH "The cross-built libraries (scripts/setup.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVEX_DEPS_DIR)
set(TOLVEX_DEPS_PREFIX "${TOLVEX_DEPS_DIR}/mingw")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${TOLVEX_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
