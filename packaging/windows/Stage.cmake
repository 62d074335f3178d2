# Lays out the portable folder as the program expects it, and lists its files for the installer:
#
#     cmake -DSTAGE=DIR -DBINARIES=a.exe|b.dll -DSETTINGS=Nimbrel.ini -DCATALOGUES=build/res
#           -DREADME=README.md -DSTRIP=x86_64-w64-mingw32-strip -DFILES_NSH=f -DUNFILES_NSH=u
#           -P Stage.cmake
#
# DIR/bin holds the programs, Log.dll and Nimbrel.ini; DIR/res/<locale>/LC_MESSAGES the catalogues
# (the program binds them from ../res beside its own folder); DIR/README.md the guide. The binaries
# lose their debugging sections (the build tree keeps them, for reading crash dumps). FILES_NSH
# gets NSIS instructions that install every file, UNFILES_NSH those that remove them again, and
# their folders after them, deepest first.
foreach(input STAGE BINARIES SETTINGS CATALOGUES README STRIP FILES_NSH UNFILES_NSH)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "Stage.cmake needs -D${input}=...")
    endif()
endforeach()
string(REPLACE "|" ";" BINARIES "${BINARIES}")

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/bin")
foreach(binary IN LISTS BINARIES)
    get_filename_component(name "${binary}" NAME)
    execute_process(COMMAND "${STRIP}" --strip-debug -o "${STAGE}/bin/${name}" "${binary}"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(COPY "${SETTINGS}" DESTINATION "${STAGE}/bin")
file(COPY "${README}" DESTINATION "${STAGE}")
file(GLOB_RECURSE catalogues RELATIVE "${CATALOGUES}" "${CATALOGUES}/*/LC_MESSAGES/*.mo")
if(NOT catalogues)
    message(FATAL_ERROR "no catalogues in ${CATALOGUES}")
endif()
foreach(catalogue IN LISTS catalogues)
    get_filename_component(folder "${catalogue}" DIRECTORY)
    file(COPY "${CATALOGUES}/${catalogue}" DESTINATION "${STAGE}/res/${folder}")
endforeach()

# The installer's lists, in a fixed order.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT files)
set(install "")
set(remove "")
set(folders "")
set(last_folder "-")
foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    string(REPLACE "/" "\\" windows_file "${file}")
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(NOT folder STREQUAL last_folder)
        if(NOT folder STREQUAL "")
            string(APPEND install "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
        else()
            string(APPEND install "SetOutPath \"$INSTDIR\"\n")
        endif()
        set(last_folder "${folder}")
        # Each folder and its parents, to remove once empty.
        while(NOT folder STREQUAL "")
            list(APPEND folders "${folder}")
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endif()
    string(APPEND install "File \"${STAGE}/${file}\"\n")
    string(APPEND remove "Delete \"$INSTDIR\\${windows_file}\"\n")
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first: a longer path sorts after its parent, so the reverse order removes children first.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND remove "RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
file(WRITE "${FILES_NSH}" "${install}")
file(WRITE "${UNFILES_NSH}" "${remove}")
