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
