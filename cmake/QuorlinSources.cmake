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

# With QUORLIN_UNITY, the .cpp files of each folder of TARGET are compiled in groups of up to
# QUORLIN_UNITY_GROUP_SIZE: headers, templates and the precompiled header are then handled once per group instead of
# once per file, which halves a clean build. Groups never cross a folder, so adding or leaving out a file regroups
# only its own folder; the subsystem folders below QUORLIN_UNITY_MERGED_FOLDERS count as their parent folder. Files listed in QUORLIN_UNITY_ALONE (paths relative to the source root) are compiled on their
# own: their file-local names clash with those of a neighbour. A namespace opened at file scope ("using namespace" at
# the start of a line) reaches into the files after it, so files are grouped only with files that open the same.
# The subsystem folders of the designer and of the developer side are small: grouped one by one, each would compile
# the common headers once more.
set(QUORLIN_UNITY_MERGED_FOLDERS src/system src/zubdeveloper tests/system tests/zubdeveloper)

function(quorlin_unity_groups target)
    if(NOT QUORLIN_UNITY)
        return()
    endif()
    # An optional second argument sets another group size for this target.
    set(_size ${QUORLIN_UNITY_GROUP_SIZE})
    if(ARGC GREATER 1)
        set(_size ${ARGV1})
    endif()
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_dir ${target} SOURCE_DIR)
    set(_by_folder "")
    foreach(_src ${_sources})
        if(NOT _src MATCHES "\\.cpp$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${_dir} OUTPUT_VARIABLE _abs)
        file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_abs})
        if(_rel IN_LIST QUORLIN_UNITY_ALONE OR _rel MATCHES "^\\.\\.")
            continue()
        endif()
        get_filename_component(_folder ${_rel} DIRECTORY)
        foreach(_merged ${QUORLIN_UNITY_MERGED_FOLDERS})
            if(_folder MATCHES "^${_merged}/")
                set(_folder ${_merged})
            endif()
        endforeach()
        file(STRINGS ${_abs} _opens REGEX "^using namespace")
        list(SORT _opens)
        string(MAKE_C_IDENTIFIER "${_folder}${_opens}" _key)
        list(APPEND _files_${_key} ${_src})
        list(APPEND _by_folder ${_key})
    endforeach()
    list(REMOVE_DUPLICATES _by_folder)
    foreach(_key ${_by_folder})
        list(SORT _files_${_key})
        set(_n 0)
        foreach(_src ${_files_${_key}})
            math(EXPR _group "${_n} / ${_size}")
            set_property(SOURCE ${_src} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${_key}_${_group}")
            math(EXPR _n "${_n} + 1")
        endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
