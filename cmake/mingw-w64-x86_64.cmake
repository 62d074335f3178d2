# CMake toolchain for Windows x64 with Debian's mingw-w64 compilers (the POSIX-thread flavour, so
# std::thread works), against the static libraries that scripts/windows/build-deps.sh builds:
#
#     cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#           -DNIMBREL_WIN64_DEPS=<prefix>
#
# The platform layer, the core and their tests need only libintl from the prefix; without
# NIMBREL_WIN64_DEPS the build looks for the newest prefix under ~/.cache/nimbrel that has it.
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
    # The newest prefix that holds libintl, which is all the foundation needs.
    file(GLOB nimbrel_deps_candidates LIST_DIRECTORIES true "$ENV{HOME}/.cache/nimbrel/win64-deps-*")
    set(nimbrel_deps_newest 0)
    foreach(candidate IN LISTS nimbrel_deps_candidates)
        if(EXISTS "${candidate}/lib/libintl.a")
            file(TIMESTAMP "${candidate}/lib/libintl.a" stamp "%s")
            if(stamp GREATER nimbrel_deps_newest)
                set(nimbrel_deps_newest ${stamp})
                set(NIMBREL_WIN64_DEPS "${candidate}")
            endif()
        endif()
    endforeach()
endif()
if(NIMBREL_WIN64_DEPS)
    set(NIMBREL_WIN64_DEPS "${NIMBREL_WIN64_DEPS}" CACHE PATH "Windows x64 dependency prefix" FORCE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NIMBREL_WIN64_DEPS)

# Libraries and headers come only from the prefix and mingw-w64's own tree (Windows' import
# libraries, zlib); programs that run during the build (the Python scripts, msgfmt) from the host.
set(CMAKE_FIND_ROOT_PATH ${NIMBREL_WIN64_DEPS} /usr/${NIMBREL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: zlib also ships an import library for zlib1.dll, which we do not want.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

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
