# Delay-loaded imports for the Windows build.
#
# Windows resolves an executable's direct imports before any of its code runs,
# searching the executable's own folder first for every DLL outside the
# system's KnownDLLs list. An elevated Installer started from a Downloads
# folder would so load whatever lies beside it under those names. Every such
# import is delay-loaded instead: it resolves on first call, after the program
# has restricted the DLL search to the system folder.
#
# mingw's import libraries are turned into delay-import libraries with dlltool,
# and linked as whole archives ahead of everything else, so every reference to
# those DLLs binds to the delayed entries and the ordinary libraries, which come
# later on the link line, are never drawn from.

# Every DLL outside KnownDLLs that Qt, QuaZip or the Installer link against.
# ncrypt is left out: mingw's libncrypt.a repeats bcrypt's functions, and
# nothing here calls ncrypt's own (scripts/windows-build would report it).
set(INSTALLER_DELAYED_DLLS
    bcrypt crypt32 dnsapi dwmapi iphlpapi mpr netapi32 secur32 userenv uxtheme version winmm
    winspool wtsapi32)

find_program(INSTALLER_DLLTOOL NAMES ${MINGW_TRIPLET}-dlltool x86_64-w64-mingw32-dlltool REQUIRED)
find_program(INSTALLER_NM NAMES ${MINGW_TRIPLET}-nm x86_64-w64-mingw32-nm REQUIRED)

function(installer_delay_imports target)
    set(dir ${CMAKE_BINARY_DIR}/delayimp)
    file(MAKE_DIRECTORY ${dir})
    set(libraries)
    foreach(dll ${INSTALLER_DELAYED_DLLS})
        set(import /usr/${MINGW_TRIPLET}/lib/lib${dll}.a)
        set(delayed ${dir}/lib${dll}_delayed.a)
        # The .def lists every function the import library offers (its __imp_ symbols).
        add_custom_command(OUTPUT ${delayed}
            COMMAND ${CMAKE_COMMAND} -DNM=${INSTALLER_NM} -DIMPORT=${import} -DDLL=${dll}.dll
                -DDEF=${dir}/${dll}.def -P ${PROJECT_SOURCE_DIR}/cmake/import-def.cmake
            COMMAND ${INSTALLER_DLLTOOL} --input-def ${dir}/${dll}.def --dllname ${dll}.dll
                --output-delaylib ${delayed}
            DEPENDS ${import} ${PROJECT_SOURCE_DIR}/cmake/import-def.cmake
            VERBATIM)
        list(APPEND libraries ${delayed})
    endforeach()
    add_custom_target(${target}_delay_imports DEPENDS ${libraries})
    add_dependencies(${target} ${target}_delay_imports)
    target_link_options(${target} PRIVATE
        -Wl,--whole-archive ${libraries} -Wl,--no-whole-archive)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries})
endfunction()
