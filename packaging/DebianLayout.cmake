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
