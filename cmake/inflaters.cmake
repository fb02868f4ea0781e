# The two inflaters of extraction: ISA-L (streaming inflate and CRC) and libdeflate
# (whole-buffer inflate). Debian's packages on Linux; on Windows the static builds that
# scripts/windows-toolchain makes in its cache. Defines Inflaters::isal and Inflaters::deflate,
# and Sodium::sodium (the package's signature and digests), found the same way.
if(WIN32)
    foreach(lib isal libdeflate libsodium)
        if(NOT EXISTS ${INSTALLER_WIN_CACHE}/${lib}/.stamp)
            message(FATAL_ERROR "${INSTALLER_WIN_CACHE}/${lib} is missing: run scripts/windows-toolchain")
        endif()
    endforeach()
    add_library(Inflaters::isal STATIC IMPORTED GLOBAL)
    set_target_properties(Inflaters::isal PROPERTIES
        IMPORTED_LOCATION ${INSTALLER_WIN_CACHE}/isal/lib/libisal.a
        INTERFACE_INCLUDE_DIRECTORIES ${INSTALLER_WIN_CACHE}/isal/include)
    add_library(Inflaters::deflate STATIC IMPORTED GLOBAL)
    set_target_properties(Inflaters::deflate PROPERTIES
        IMPORTED_LOCATION ${INSTALLER_WIN_CACHE}/libdeflate/lib/libdeflate.a
        INTERFACE_INCLUDE_DIRECTORIES ${INSTALLER_WIN_CACHE}/libdeflate/include)
    add_library(Sodium::sodium STATIC IMPORTED GLOBAL)
    set_target_properties(Sodium::sodium PROPERTIES
        IMPORTED_LOCATION ${INSTALLER_WIN_CACHE}/libsodium/lib/libsodium.a
        INTERFACE_INCLUDE_DIRECTORIES ${INSTALLER_WIN_CACHE}/libsodium/include
        INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET GLOBAL libisal)
    pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET GLOBAL libdeflate)
    add_library(Inflaters::isal ALIAS PkgConfig::ISAL)
    add_library(Inflaters::deflate ALIAS PkgConfig::DEFLATE)
    pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
    add_library(Sodium::sodium ALIAS PkgConfig::SODIUM)
endif()
