# Builds vuk.exe for 64-bit Windows on Debian or Ubuntu with the MinGW-w64
# cross compiler (package g++-mingw-w64-x86-64, its posix-threads variant,
# which std::thread needs):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVUK_TESTS=OFF
#   cmake --build build-win --target vuk
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vuk_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vuk_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vuk_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${vuk_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${vuk_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, the C++ runtime and the threads library too: vuk.exe
# runs with no DLL beside it, needing only those Windows itself has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
