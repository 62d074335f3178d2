# Loaded by cmake/mingw-w64-x86_64.cmake through CMAKE_USER_MAKE_RULES_OVERRIDE, after CMake's own
# Windows-GNU platform file, which would otherwise prefer import libraries (.dll.a): find_library
# and pkg_check_modules then take zlib, winpthread and the rest from their static archives.
# Windows' own import libraries (libkernel32.a...) end in .a as well.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
