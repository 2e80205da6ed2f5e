# kferrox_add_subdirs(a b c): adds each listed subfolder. A folder shared by several pieces
# names each piece it holds; naming one that is not there is an error, so the build never
# claims a piece that does not exist.
function(kferrox_add_subdirs)
    foreach(dir ${ARGN})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is listed but has no CMakeLists.txt")
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()
