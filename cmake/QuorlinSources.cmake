# Every source folder adds its own files to the one application library.
function(quorlin_add_folder_sources)
    file(GLOB _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(_sources)
        target_sources(quorlin_core PRIVATE ${_sources})
    endif()
endfunction()

# Executables link the library and the embedded resources (an object library, so the linker keeps them).
function(quorlin_link_app target)
    target_link_libraries(${target} PRIVATE quorlin_core quorlin_resources)
endfunction()

# With Ninja, moc does not rerun for files that a glob added after the first build (the autogen stamp only
# depends on headers it already knew). Drop the stamp whenever a target's file list changes.
function(quorlin_refresh_autogen target)
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_bindir ${target} BINARY_DIR)
    string(MD5 _hash "${_sources}")
    if(NOT "${_hash}" STREQUAL "${QUORLIN_AUTOGEN_HASH_${target}}")
        file(REMOVE "${_bindir}/${target}_autogen/timestamp")
        set(QUORLIN_AUTOGEN_HASH_${target} "${_hash}" CACHE INTERNAL "")
    endif()
endfunction()

# Defines NAME as the string VALUE (a folder of this clone) only for the sources of TARGET that mention it. On the
# compile line of a whole target such a path would make every object differ between clones in different folders,
# and the compiler cache could not share them. Headers are not searched: keep such names out of headers.
function(quorlin_define_path_for_users target name value)
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_dir ${target} SOURCE_DIR)
    foreach(_src ${_sources})
        if(NOT _src MATCHES "\\.(cpp|c)$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${_dir} OUTPUT_VARIABLE _abs)
        file(STRINGS ${_abs} _uses REGEX "${name}" LIMIT_COUNT 1)
        if(_uses)
            set_property(SOURCE ${_src} TARGET_DIRECTORY ${target} APPEND PROPERTY
                COMPILE_DEFINITIONS "${name}=\"${value}\"")
        endif()
    endforeach()
endfunction()
