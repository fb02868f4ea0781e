# Writes a module-definition file listing the functions of a mingw import library.
#   cmake -DNM=... -DIMPORT=lib.a -DDLL=name.dll -DDEF=out.def -P import-def.cmake
execute_process(COMMAND ${NM} -g --defined-only ${IMPORT}
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
# Functions have a thunk (T) beside their __imp_ pointer; data exports do not.
string(REGEX MATCHALL " T [^\n]+" thunks "${symbols}")
list(REMOVE_DUPLICATES thunks)
list(SORT thunks)
set(text "LIBRARY \"${DLL}\"\nEXPORTS\n")
foreach(thunk ${thunks})
    string(SUBSTRING "${thunk}" 3 -1 name)
    string(APPEND text "    ${name}\n")
endforeach()
file(WRITE ${DEF} "${text}")
