# nimbrel_build_date(<date variable> <seconds variable>)
#
# The day a build names as its own: SOURCE_DATE_EPOCH when the environment sets it (the convention of
# reproducible builds, which Debian's package builds follow), else the time of the last commit, else
# (sources outside a git checkout) the moment of configuring. Building the same commit again thus
# gives the same program. The day is written in UTC as C's __DATE__ writes one: the English month
# abbreviation, the day padded with a blank, the year ("Apr 18 2024", "Apr  8 2024").
function(nimbrel_build_date out_date out_seconds)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(seconds "$ENV{SOURCE_DATE_EPOCH}")
        if(NOT seconds MATCHES "^[0-9]+$")
            message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${seconds}'")
        endif()
    else()
        find_package(Git QUIET)
        set(seconds "")
        if(GIT_FOUND)
            execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                            OUTPUT_VARIABLE seconds OUTPUT_STRIP_TRAILING_WHITESPACE
                            RESULT_VARIABLE status ERROR_QUIET)
            if(NOT status EQUAL 0 OR NOT seconds MATCHES "^[0-9]+$")
                set(seconds "")
            endif()
        endif()
        if(seconds STREQUAL "")
            string(TIMESTAMP seconds "%s" UTC)
        endif()
    endif()

    # string(TIMESTAMP) formats SOURCE_DATE_EPOCH instead of the clock when it is set, with the C
    # locale's (English) month names; it is set only for these calls.
    set(had_epoch FALSE)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(had_epoch TRUE)
        set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${seconds}")
    string(TIMESTAMP month "%b" UTC)
    string(TIMESTAMP day "%d" UTC)
    string(TIMESTAMP year "%Y" UTC)
    if(had_epoch)
        set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
    else()
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    string(REGEX REPLACE "^0" " " day "${day}")

    set(${out_date} "${month} ${day} ${year}" PARENT_SCOPE)
    set(${out_seconds} "${seconds}" PARENT_SCOPE)
endfunction()
