# Warnings are errors everywhere; sanitizers when asked for.
function(vc_defaults target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /WX)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
        # GCC 12 reports overlaps that cannot happen inside std::basic_string once it inlines
        # deeply (GCC bug 105651); with -Werror they would stop optimised builds.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(${target} PRIVATE -Wno-restrict)
        endif()
    endif()
endfunction()

if(VC_SANITIZE AND NOT WIN32)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# The Windows program is shipped, so it is built for size, on it and on the libraries it is made
# of (the Windows test programs link the same libraries, so they test the code that ships):
#  - -Os, every function and datum in a section of its own, and link-time optimisation; the link
#    (app/win32) drops the sections nothing uses;
#  - no exceptions, no run-time type information and no locks around function-local statics: the
#    program catches no exception, asks no type at run time and has one thread. Together with
#    app/win32/RuntimeWithoutExceptions.cpp this keeps the unwinder, the exception classes and the
#    thread library out of it: about 180 KB of the 409 KB that -Os and LTO leave;
#  - -ffile-prefix-map: no path of the checkout or the build folder in the program, so that any
#    folder gives the same bytes (the link leaves the time stamp out).
function(vc_windows_program target)
    if(NOT WIN32 OR MSVC)
        return()
    endif()
    target_compile_options(${target} PRIVATE
        -Os -ffunction-sections -fdata-sections -flto
        -fno-exceptions -fno-rtti -fno-threadsafe-statics
        -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
        -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
    # Every program that links these objects runs the link-time optimisation, the tests too: in
    # one partition, since MinGW's GCC 12 stops with an internal error in its alias pass when it
    # splits the program in two (and one partition makes the smaller program).
    target_link_options(${target} PUBLIC -flto-partition=one)
endfunction()
