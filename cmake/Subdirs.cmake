# kferrox_add_subdirs(a b c): adds each listed subfolder that has a CMakeLists.txt, so a
# folder shared by several pieces grows one subfolder at a time.
function(kferrox_add_subdirs)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
