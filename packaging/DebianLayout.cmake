# Runs in CPack's staging directory before the package is made: the desktop files leave the bundle
# for /usr/share (where menus, icon themes, software centres and man look), and the programs get
# links in /usr/bin. The programs themselves stay in /opt/nimbrel/bin beside ../res: they find their
# settings and catalogues from their own (link-resolved) place.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(bundle "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${bundle}/bin")
    message(FATAL_ERROR "no bundle staged in ${bundle}")
endif()
file(MAKE_DIRECTORY "${stage}/usr/bin")
file(RENAME "${bundle}/share" "${stage}/usr/share")
foreach(program nimbrel nimbrel-cli)
    if(EXISTS "${bundle}/bin/${program}")
        file(CREATE_LINK "${CPACK_PACKAGING_INSTALL_PREFIX}/bin/${program}" "${stage}/usr/bin/${program}" SYMBOLIC)
    endif()
endforeach()

# Debian's documentation of the package: the copyright and the changelog of a native package.
set(doc "${stage}/usr/share/doc/${CPACK_PACKAGE_NAME}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_NIMBREL_COPYRIGHT}" "${CPACK_NIMBREL_CHANGELOG}" DESTINATION "${doc}" FILE_PERMISSIONS ${readable})
# Tags of lintian that the layout under /opt raises by design.
set(overrides "${stage}/usr/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_NIMBREL_LINTIAN_OVERRIDES}" "${overrides}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${overrides}/${CPACK_PACKAGE_NAME}" FILE_PERMISSIONS ${readable})

# The programs are stripped already; the compiler's .comment notes are of no use in a package either.
foreach(binary nimbrel nimbrel-cli libLog.so)
    if(EXISTS "${bundle}/bin/${binary}")
        execute_process(COMMAND "${CPACK_NIMBREL_STRIP}" --remove-section=.comment --remove-section=.note
                                "${bundle}/bin/${binary}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
