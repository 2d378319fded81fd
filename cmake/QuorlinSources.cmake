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
