# CMake toolchain for Windows x64 with Debian's mingw-w64 compilers (the POSIX-thread flavour, so
# std::thread works), against the static libraries that scripts/windows/build-deps.sh builds:
#
#     cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#           -DNIMBREL_WIN64_DEPS="$(scripts/windows/build-deps.sh | tail -n 1)"
#
# Without NIMBREL_WIN64_DEPS the build takes the newest complete prefix under ~/.cache/nimbrel.
# Programs link libgcc, libstdc++ and winpthread statically, so they need only Windows' own DLLs.
# Test programs run under Wine (CMAKE_CROSSCOMPILING_EMULATOR): scripts/windows/run-tests.sh.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NIMBREL_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NIMBREL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NIMBREL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${NIMBREL_MINGW_HOST}-windres)

# The dependency prefix: from the command line, else from the environment. try_compile projects
# read this file again and get the value through CMAKE_TRY_COMPILE_PLATFORM_VARIABLES.
if(NOT NIMBREL_WIN64_DEPS AND DEFINED ENV{NIMBREL_WIN64_DEPS})
    set(NIMBREL_WIN64_DEPS "$ENV{NIMBREL_WIN64_DEPS}")
endif()
if(NOT NIMBREL_WIN64_DEPS)
    # The newest complete prefix that scripts/windows/build-deps.sh left.
    file(GLOB nimbrel_deps_candidates LIST_DIRECTORIES true "$ENV{HOME}/.cache/nimbrel/win64-deps-*")
    set(nimbrel_deps_newest 0)
    foreach(candidate IN LISTS nimbrel_deps_candidates)
        if(EXISTS "${candidate}/.complete")
            file(TIMESTAMP "${candidate}/.complete" stamp "%s")
            if(stamp GREATER nimbrel_deps_newest)
                set(nimbrel_deps_newest ${stamp})
                set(NIMBREL_WIN64_DEPS "${candidate}")
            endif()
        endif()
    endforeach()
endif()
if(NOT NIMBREL_WIN64_DEPS OR NOT EXISTS "${NIMBREL_WIN64_DEPS}/.complete")
    message(FATAL_ERROR "NIMBREL_WIN64_DEPS must name a complete dependency prefix; "
                        "scripts/windows/build-deps.sh builds one and prints it on its last line "
                        "(got '${NIMBREL_WIN64_DEPS}')")
endif()
set(NIMBREL_WIN64_DEPS "${NIMBREL_WIN64_DEPS}" CACHE PATH "Windows x64 dependency prefix" FORCE)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NIMBREL_WIN64_DEPS)

# Libraries and headers come only from the prefix and mingw-w64's own tree (Windows' import
# libraries, zlib); programs that run during the build (the Python scripts, msgfmt) from the host.
set(CMAKE_FIND_ROOT_PATH "${NIMBREL_WIN64_DEPS}" /usr/${NIMBREL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only (zlib and winpthread also ship import libraries for their DLLs): set in
# a file of its own, since CMake's platform file, read after this one, would set its own list.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake")

# pkg-config reads the prefix's .pc files (fox, libcurl, openssl, htmlcxx), never the Linux ones.
set(ENV{PKG_CONFIG_LIBDIR} "${NIMBREL_WIN64_DEPS}/lib/pkgconfig:/usr/${NIMBREL_MINGW_HOST}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# -static makes GCC take libgcc, libstdc++ and winpthread (and any -l it is given) from their
# archives; Windows' own DLLs still come in through their import libraries, and a DLL the project
# builds itself through its own import library named by path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs the build or the tests run (test discovery, ctest) run under Wine, in the prefix that
# WINEPREFIX names.
find_program(NIMBREL_WINE NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH)
if(NIMBREL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${NIMBREL_WINE}")
endif()
