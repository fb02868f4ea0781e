# The two inflaters of extraction: ISA-L (streaming inflate and CRC) and libdeflate
# (whole-buffer inflate). Debian's packages on Linux; on Windows the static builds that
# scripts/windows-toolchain makes in its cache. Defines Inflaters::isal and Inflaters::deflate.
if(WIN32)
    foreach(lib isal libdeflate)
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
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET GLOBAL libisal)
    pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET GLOBAL libdeflate)
    add_library(Inflaters::isal ALIAS PkgConfig::ISAL)
    add_library(Inflaters::deflate ALIAS PkgConfig::DEFLATE)
endif()
