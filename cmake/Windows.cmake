# What every target of the Windows build shares: the Windows headers' settings, the debug format
# that lldb reads from a minidump, the static runtimes, and the libraries found in the prefix.

# The Unicode (W) forms of every call, Windows 10's API, and windows.h without the rarely used parts.
add_compile_definitions(WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00)
# lldb shows lines for a Windows program's minidump only with DWARF 4.
add_compile_options(-gdwarf-4)
# libgcc, libstdc++ and winpthread inside each program: it needs only Windows' own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

find_package(Threads REQUIRED)

# Resource scripts (windres): the program's icon.
enable_language(RC)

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

# The network client's libraries, under the names the Linux build's find modules give them, so
# that the subdirectories link the same targets on both systems.
find_package(PkgConfig REQUIRED)
# libcurl is a static archive built on OpenSSL: CURL_STATICLIB, and what `pkg-config --static`
# lists for it (OpenSSL's libraries and Windows' socket, crypto and certificate-store ones).
pkg_check_modules(NIMBREL_CURL REQUIRED libcurl)
add_library(CURL::libcurl INTERFACE IMPORTED)
target_compile_definitions(CURL::libcurl INTERFACE CURL_STATICLIB)
target_include_directories(CURL::libcurl SYSTEM INTERFACE ${NIMBREL_CURL_STATIC_INCLUDE_DIRS})
target_link_libraries(CURL::libcurl INTERFACE ${NIMBREL_CURL_STATIC_LDFLAGS})
# OpenSSL comes in with libcurl; its headers lie in the same prefix.
add_library(OpenSSL::SSL INTERFACE IMPORTED)
target_link_libraries(OpenSSL::SSL INTERFACE CURL::libcurl)
add_library(OpenSSL::Crypto INTERFACE IMPORTED)
target_link_libraries(OpenSSL::Crypto INTERFACE CURL::libcurl)
pkg_check_modules(HTMLCXX REQUIRED IMPORTED_TARGET htmlcxx)

# Header-only libraries from the host (Boost's string algorithms, nlohmann's JSON): each linked
# alone into a private folder, since -I/usr/include would put the host's C library before
# mingw-w64's.
set(nimbrel_host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(library boost nlohmann)
    if(NOT EXISTS /usr/include/${library})
        message(FATAL_ERROR "/usr/include/${library} is missing (libboost-dev, nlohmann-json3-dev)")
    endif()
    file(MAKE_DIRECTORY ${nimbrel_host_headers})
    file(CREATE_LINK /usr/include/${library} ${nimbrel_host_headers}/${library} SYMBOLIC)
endforeach()
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${nimbrel_host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${nimbrel_host_headers})
