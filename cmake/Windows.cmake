# What every target of the Windows build shares: the Windows headers' settings, the debug format
# that lldb reads from a minidump, the static runtimes, and the libraries found in the prefix.

# The Unicode (W) forms of every call, Windows 10's API, and windows.h without the rarely used parts.
add_compile_definitions(WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00)
# lldb shows lines for a Windows program's minidump only with DWARF 4.
add_compile_options(-gdwarf-4)
# libgcc, libstdc++ and winpthread inside each program: it needs only Windows' own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

find_package(Threads REQUIRED)

# gettext's libintl, from the dependency prefix (the C library of Windows has no gettext).
find_package(Intl)
if(NOT Intl_FOUND OR Intl_IS_BUILT_IN)
    message(FATAL_ERROR "No libintl for Windows: scripts/windows/build-deps.sh builds a prefix with it "
                        "under ~/.cache/nimbrel, or name one with -DNIMBREL_WIN64_DEPS=DIR "
                        "(got '${NIMBREL_WIN64_DEPS}')")
endif()

# GoogleTest, built for Windows from the sources that Debian's libgtest-dev ships, without the
# project's warnings-as-errors (its code is not ours to change).
function(nimbrel_add_googletest)
    set(NIMBREL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${NIMBREL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(target gtest gtest_main)
        set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -gdwarf-4)
    endforeach()
endfunction()
