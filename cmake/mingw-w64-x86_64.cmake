# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread
# model), against the static Qt and QuaZip that scripts/windows-toolchain
# builds into its cache.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT INSTALLER_WIN_CACHE)
    if(DEFINED ENV{INSTALLER_WIN_CACHE})
        set(INSTALLER_WIN_CACHE $ENV{INSTALLER_WIN_CACHE})
    else()
        set(INSTALLER_WIN_CACHE $ENV{HOME}/.cache/tessaly-win)
    endif()
endif()
# Try-compile projects get their own copy of the toolchain file.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES INSTALLER_WIN_CACHE)

# Libraries and headers come only from the mingw sysroot and the cache; the
# host's tools (moc, rcc, uic from the cross Qt) still run.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${INSTALLER_WIN_CACHE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A self-contained .exe: no mingw runtime DLLs beside it. libcase/ maps the
# capitalised system library names Qt asks for onto mingw's lower-case ones.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -L${INSTALLER_WIN_CACHE}/libcase")
# Static Qt brings far more than one window uses; drop the unreferenced parts.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s -Wl,--gc-sections")
# mingw also ships zlib as a DLL; the static archive keeps the .exe whole.
set(ZLIB_USE_STATIC_LIBS ON)
